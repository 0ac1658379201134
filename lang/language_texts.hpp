#pragma once

#include "lang/text_key.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

// One language file found in the "Lang" folder: its display name (section "Language", key
// "Name"; empty when missing) and its full path.
struct LanguageFile {
    std::string name;
    std::filesystem::path path;

    bool operator==(const LanguageFile&) const = default;
};

// The texts of the interface language in use. Made once per program, on the user-interface
// thread; the language is loaded by the constructor and never reloaded, so a language chosen
// with `set_language` is used the next time a program starts.
//
// Loading never fails: whatever cannot be read (a missing or unreadable "Lang" folder or
// "Lang.ini", a binary, huge or section-less language file) leaves the built-in English.
// A language file that gives only some keys gives empty texts for the others.
class LanguageTexts {
public:
    // The name that stands for the built-in texts.
    static constexpr std::string_view english = "English";
    // Texts and names are cut to this many characters (UTF-8 sequences).
    static constexpr std::size_t text_limit = 299;
    // Language files (and "Lang.ini") larger than this are not read.
    static constexpr std::uintmax_t max_file_bytes = 1024 * 1024;

    // Loads the language recorded in "Lang.ini" of the running program's configuration
    // folder, looking for language files in "Lang" of its data folder
    // (platform::program_folders(): both beside the program in the portable layout).
    LanguageTexts();

    // Loads the language recorded in "Lang.ini" of `program_directory`, looking for language
    // files in its folder "Lang".
    explicit LanguageTexts(std::filesystem::path program_directory);

    // Loads the language recorded in "Lang.ini" of `config_folder`, looking for language files
    // in `language_folder`.
    LanguageTexts(std::filesystem::path language_folder,
                  const std::filesystem::path& config_folder);

    // "English" first, then the display name of every language file, in file-name order.
    const std::vector<std::string>& language_names() const noexcept { return names_; }

    // One entry per language file, in the order of `language_names` (without "English").
    // Two files with the same display name both stay.
    const std::vector<LanguageFile>& language_files() const noexcept { return files_; }

    // The name read from "Lang.ini" ("English" when none is recorded), or the name last given
    // to `set_language`.
    const std::string& language_in_use() const noexcept { return in_use_name_; }

    // True when a language file was loaded; only then do the programs replace their
    // built-in texts.
    bool in_use() const noexcept { return in_use_; }

    // One text per key of the table when a language file was loaded, empty otherwise.
    // Every "NEWLINE" of a text has become a line break ("\n").
    const std::map<TextKey, std::string>& texts() const noexcept { return texts_; }

    // The loaded text of `key`; empty when the file lacks it or no file was loaded.
    const std::string& text(TextKey key) const;

    // What a program shows for `key`: the loaded text when a language is in use, else the
    // built-in English text.
    std::string_view display_text(TextKey key) const;

    // Records `name` as the language in use: sets `language_in_use` and writes it as "Name"
    // of section "Language used" in "Lang.ini" (atomically, keeping the file's other lines).
    // A name is a single line: anything from its first line break on is dropped. The texts
    // already loaded do not change. Returns false when "Lang.ini" could not be read or
    // written; the file then keeps its old content.
    bool set_language(std::string_view name);

    const std::filesystem::path& settings_file() const noexcept { return lang_ini_; }
    const std::filesystem::path& language_folder() const noexcept { return folder_; }

private:
    void list_language_files();
    void load(const std::filesystem::path& file);

    std::filesystem::path folder_;
    std::filesystem::path lang_ini_;
    std::vector<std::string> names_;
    std::vector<LanguageFile> files_;
    std::string in_use_name_;
    bool in_use_ = false;
    std::map<TextKey, std::string> texts_;
};

} // namespace lang
