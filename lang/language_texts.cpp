#include "lang/language_texts.hpp"

#include "platform/ini_document.hpp"
#include "platform/paths.hpp"
#include "platform/program_folders.hpp"
#include "platform/utf8_text.hpp"

#include <algorithm>
#include <system_error>

namespace lang {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view lang_ini_name = "Lang.ini";
constexpr std::string_view lang_folder_name = "Lang";
constexpr std::string_view used_section = "Language used";
constexpr std::string_view language_section = "Language";
constexpr std::string_view interface_section = "Interface";
constexpr std::string_view name_key = "Name";
constexpr std::string_view newline_marker = "NEWLINE";

// Reads an INI file unless it is not a regular file (a FIFO would block the read for ever)
// or is larger than any file of ours can be.
bool load_bounded(const fs::path& file, platform::IniDocument& document) {
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return false;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > LanguageTexts::max_file_bytes)
        return false;
    return document.load(file);
}

// The value of `key` as the classic profile read gives it: empty when missing, cut to the
// text limit.
std::string read_value(const platform::IniDocument& document, std::string_view section,
                       std::string_view key) {
    return platform::cut_characters(document.get(section, key).value_or(std::string()),
                                    LanguageTexts::text_limit);
}

bool has_nls_extension(const fs::path& file) {
    const std::string extension = file.extension().string();
    return platform::names_equal(extension, ".nls");
}

std::string replace_newline_markers(std::string text) {
    std::size_t at = 0;
    while ((at = text.find(newline_marker, at)) != std::string::npos) {
        text.replace(at, newline_marker.size(), "\n");
        ++at;
    }
    return text;
}

const std::string& empty_text() {
    static const std::string empty;
    return empty;
}

} // namespace

LanguageTexts::LanguageTexts()
    : LanguageTexts(fs::path(platform::program_folders().data) / lang_folder_name,
                    platform::program_folders().config) {}

LanguageTexts::LanguageTexts(fs::path program_directory)
    : LanguageTexts(program_directory / lang_folder_name, program_directory) {}

LanguageTexts::LanguageTexts(fs::path language_folder, const fs::path& config_folder)
    : folder_(std::move(language_folder)), lang_ini_(config_folder / lang_ini_name) {
    names_.emplace_back(english);
    list_language_files();

    // A key that is present with an empty value counts as missing, as in every profile read.
    platform::IniDocument settings;
    load_bounded(lang_ini_, settings);
    in_use_name_ = read_value(settings, used_section, name_key);
    if (in_use_name_.empty())
        in_use_name_ = english;
    if (platform::names_equal(in_use_name_, english))
        return;

    // Names of language files are matched exactly; the first file listed wins.
    const auto chosen = std::find_if(files_.begin(), files_.end(),
                                     [&](const LanguageFile& f) { return f.name == in_use_name_; });
    if (chosen != files_.end())
        load(chosen->path);
}

void LanguageTexts::list_language_files() {
    // A missing or unreadable folder simply lists nothing. The listing is sorted by file
    // name so that the order of the languages does not depend on the file system.
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (has_nls_extension(it->path()) && it->is_regular_file(status_error))
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

    for (fs::path& path : paths) {
        platform::IniDocument document;
        load_bounded(path, document);
        std::string name = read_value(document, language_section, name_key);
        names_.push_back(name);
        files_.push_back({std::move(name), std::move(path)});
    }
}

void LanguageTexts::load(const fs::path& file) {
    // The file was read for its name a moment ago; if it has gone or changed into something
    // that is not a language file, the built-in texts stay. A file without any texts would
    // leave every label of both programs empty, so it counts as no language file.
    platform::IniDocument document;
    if (!load_bounded(file, document) || !document.has_section(interface_section))
        return;
    for (const TextKeyEntry& entry : text_keys)
        texts_[entry.key] =
            replace_newline_markers(read_value(document, interface_section, entry.name));
    in_use_ = true;
}

const std::string& LanguageTexts::text(TextKey key) const {
    const auto found = texts_.find(key);
    return found != texts_.end() ? found->second : empty_text();
}

std::string_view LanguageTexts::display_text(TextKey key) const {
    return in_use_ ? std::string_view(text(key)) : english_text(key);
}

bool LanguageTexts::set_language(std::string_view name) {
    name = name.substr(0, name.find_first_of("\r\n"));
    in_use_name_ = std::string(name);

    // A name that would lose its own quotes on reading is written inside one more pair.
    std::string value(name);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = '"' + value + '"';

    platform::IniDocument settings;
    std::error_code error;
    const bool exists = fs::symlink_status(lang_ini_, error).type() != fs::file_type::not_found;
    if (exists && !load_bounded(lang_ini_, settings))
        return false; // never replace a file whose content could not be read
    settings.set(used_section, name_key, value);
    platform::make_private_folder(lang_ini_.parent_path().string());
    return settings.save(lang_ini_);
}

} // namespace lang
