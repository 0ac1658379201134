#pragma once

#include "platform/ini_document.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Reads texts and numbers from an INI file with the classic profile rules. The file is read
// once, at the first call, and its text held until the object is destroyed.
class IniFile {
public:
    // Texts are cut to this many characters unless a read asks otherwise.
    static constexpr std::size_t default_text_limit = 299;
    static constexpr std::size_t no_limit = std::string::npos;

    explicit IniFile(std::filesystem::path path);
    ~IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Empty when the path is empty; `fallback` when the key is absent or its value empty;
    // otherwise the value, cut to `limit` characters.
    std::string read_text(std::string_view section, std::string_view key,
                          std::string_view fallback = {},
                          std::size_t limit = default_text_limit) const;

    // `fallback` when the path is empty; otherwise the text (with `fallback` in decimal as its
    // default) converted as a long: leading blanks, an optional sign, then decimal digits up
    // to the first non-digit; no digits gives 0. Values beyond the range of long saturate.
    long read_number(std::string_view section, std::string_view key, long fallback) const;

    // The values of keys `prefix`0 … `prefix`(count - 1) of `section`, whole, in one pass over
    // the file (IniDocument::numbered), as views into the text held here. Empty when the path
    // is empty.
    std::vector<std::string_view> numbered(std::string_view section, std::string_view prefix,
                                           std::size_t count) const;

    // The file's text, for a caller to take over with the views numbered() gave into it
    // (PathList::of_pieces); the object reads as an empty file once it is taken.
    std::string&& take_text() { return document_for_taking().take_text(); }

private:
    const platform::IniText& document() const;
    platform::IniText& document_for_taking() {
        document();
        return document_;
    }

    std::filesystem::path path_;
    mutable platform::IniText document_;
    mutable bool loaded_ = false;
};

} // namespace engine
