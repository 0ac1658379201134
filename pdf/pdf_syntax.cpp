/*
 * Turns C++ values into PDF syntax: strings, real numbers and dates. Text takes two steps:
 * encode_text_string decodes UTF-8 through decode_utf8 and picks the bytes, then format_string
 * adds delimiters, going to format_hex_string when a byte is not printable ASCII. UTF-16 output
 * therefore ends up in hexadecimal, since its byte-order mark is not printable. No state is kept
 * between calls.
 */
#include "pdf/pdf_syntax.hpp"

#include "platform/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pdf {

namespace {

// Wider than the test in format_string: text with a tab or line break stays one byte per character
// here, yet is written there as a hexadecimal string.
bool plain_ascii(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::vector<char32_t> decode_utf8(std::string_view text, bool* all_valid) {
    if (all_valid != nullptr)
        *all_valid = true;
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int length = 0;
        char32_t value = 0;
        // The smallest value that needs this length. It rejects overlong forms: C0 80 decodes to
        // 0, below 0x80.
        char32_t minimum = 0;
        if (c < 0x80) {
            length = 1;
            value = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
            minimum = 0x10000;
        }
        // Length is still 0 for a stray continuation byte or a lead byte from F8 up. The bounds
        // test must come before the loop, which reads the following bytes unchecked.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char follow = p[i + static_cast<std::size_t>(k)];
            valid = (follow & 0xC0) == 0x80;
            value = (value << 6) | (follow & 0x3F);
        }
        if (valid && length > 1)
            valid = value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (!valid) {
            if (all_valid != nullptr)
                *all_valid = false;
            // Only one byte is consumed, so the next ones are examined afresh: E2 82 41 gives
            // U+00E2, U+0082 and "A".
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string format_real(double value, int decimals) {
    if (!std::isfinite(value))
        return "0";
    // The largest double has 309 digits before the point, so the default five decimals fit; a far
    // larger count makes to_chars fail and gives "0".
    char buffer[512];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return "0";
    std::string text(buffer, written.ptr);
    const auto dot = text.find('.');
    // Without a point the zeros are significant: 100 with no decimals must not shrink to 1.
    if (dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.000001 rounds to "-0.00000" and is stripped to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string encode_text_string(std::string_view utf8) {
    const std::vector<char32_t> characters = decode_utf8(utf8);
    bool ascii = true;
    for (char32_t c : characters)
        ascii = ascii && plain_ascii(c);
    std::string out;
    if (ascii) {
        for (char32_t c : characters)
            out.push_back(static_cast<char>(c));
        return out;
    }
    out = "\xFE\xFF";
    auto put16 = [&out](unsigned unit) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    };
    for (char32_t c : characters) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D DE00. The
        // else branch gets no lone surrogates, as decode_utf8 rejects them.
        if (c >= 0x10000) {
            const unsigned v = static_cast<unsigned>(c) - 0x10000;
            put16(0xD800 + (v >> 10));
            put16(0xDC00 + (v & 0x3FF));
        } else {
            put16(static_cast<unsigned>(c));
        }
    }
    return out;
}

std::string format_string(std::string_view bytes) {
    bool printable = true;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        printable = printable && byte >= 0x20 && byte < 0x7F;
    }
    if (!printable)
        return format_hex_string(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
    return out;
}

std::string format_hex_string(std::span<const std::uint8_t> bytes) {
    std::string out = "<";
    platform::append_hex_bytes(out, bytes);
    out.push_back('>');
    return out;
}

std::string format_date(std::time_t time, bool utc) {
    std::tm parts{};
    if (utc)
        gmtime_r(&time, &parts);
    else
        localtime_r(&time, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string text = buffer;
    const long offset = utc ? 0 : parts.tm_gmtoff;
    if (offset == 0)
        return text + "Z";
    // The sign is printed separately, so the division works on the magnitude: -12600 seconds is
    // 210 minutes, "-03'30'".
    const long minutes = std::labs(offset) / 60;
    std::snprintf(buffer, sizeof buffer, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text + buffer;
}

std::optional<std::time_t> source_date_epoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    // Digits only: no sign, no blanks, nothing after them.
    const std::string_view digits(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts a minus sign, so "-0" would pass as 0 without the test of the first
    // character. Overflow sets the error.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0 ||
        digits.front() == '-')
        return std::nullopt;
    return static_cast<std::time_t>(value);
}

} // namespace pdf
