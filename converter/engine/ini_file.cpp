/*
 * Answers reads of an INI file from a document that the first read loads and later reads share. An
 * empty path is answered before document() is reached, so nothing is loaded for it.
 */
#include "converter/engine/ini_file.hpp"

#include "platform/number_text.hpp"
#include "platform/utf8_text.hpp"

namespace engine {

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

const platform::IniText& IniFile::document() const {
    if (!loaded_) {
        document_.load(path_);
        loaded_ = true;
    }
    return document_;
}

std::string IniFile::read_text(std::string_view section, std::string_view key,
                               std::string_view fallback, std::size_t limit) const {
    if (path_.empty())
        return {};
    const std::optional<std::string_view> value = document().get(section, key);
    if (!value || value->empty())
        return std::string(fallback);
    // A character takes at least one byte, so a value within the limit in bytes needs no cut.
    if (value->size() > limit)
        return platform::cut_characters(std::string(*value), limit);
    return std::string(*value);
}

std::vector<std::string_view> IniFile::numbered(std::string_view section, std::string_view prefix,
                                                std::size_t count) const {
    if (path_.empty())
        return {};
    return document().numbered(section, prefix, count);
}

long IniFile::read_number(std::string_view section, std::string_view key, long fallback) const {
    // Needed because read_text gives an empty text for an empty path, which would convert to 0
    // instead of `fallback`.
    if (path_.empty())
        return fallback;
    return platform::leading_number<long>(
        read_text(section, key, platform::decimal_text(fallback)));
}

} // namespace engine
