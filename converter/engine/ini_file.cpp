#include "converter/engine/ini_file.hpp"

#include <climits>

namespace engine {

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

const platform::IniDocument& IniFile::document() const {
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
    std::optional<std::string> value = document().get(section, key);
    if (!value || value->empty())
        return std::string(fallback);
    if (value->size() > limit)
        value->resize(limit);
    return *value;
}

long parse_leading_number(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            if (value < (LONG_MIN + digit) / 10)
                return LONG_MIN;
            value = value * 10 - digit;
        } else {
            if (value > (LONG_MAX - digit) / 10)
                return LONG_MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}

long IniFile::read_number(std::string_view section, std::string_view key, long fallback) const {
    if (path_.empty())
        return fallback;
    return parse_leading_number(read_text(section, key, std::to_string(fallback)));
}

} // namespace engine
