#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// Decodes UTF-8 into code points. A byte that starts no valid sequence stands for the Latin-1
// character of its value; `all_valid`, when given, tells whether none did.
std::vector<char32_t> decode_utf8(std::string_view text, bool* all_valid = nullptr);

// Writes a real number as PDF syntax: at most `decimals` decimals, no exponent, no trailing
// zeros ("595.2", "0", "-12.5"); a value that is not finite is written as 0. The locale
// plays no part: the decimal separator is always a point.
std::string format_real(double value, int decimals = 5);

// The bytes of a PDF text string for a UTF-8 text: plain bytes when the text is printable
// ASCII (with tab and line breaks), otherwise UTF-16BE with a byte-order mark. A byte that
// is not part of valid UTF-8 is taken as the Latin-1 character of that value.
std::string encode_text_string(std::string_view utf8);

// A string as PDF syntax: a literal string with its delimiters when every byte is printable
// ASCII (backslash and parentheses escaped), otherwise a hexadecimal string.
std::string format_string(std::string_view bytes);

// Hexadecimal string syntax, e.g. "<00FF>".
std::string format_hex_string(std::span<const std::uint8_t> bytes);

// A PDF date ("D:20240131120000+01'00'") for the given time: UTC with "Z" when `utc`,
// otherwise in local time with its offset.
std::string format_date(std::time_t time, bool utc);

// The time given by SOURCE_DATE_EPOCH, when that is set to a non-negative whole number.
std::optional<std::time_t> source_date_epoch();

} // namespace pdf
