#pragma once

// Numbers in the text of files and stores. Nothing here looks at the locale: a number is
// written and read the same way whatever LC_NUMERIC says.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The integer at the start of `text`, read the way the classic profile functions read one:
// blanks (space, tab) are skipped, then one optional sign, then as many digits of `base` as
// follow (letters in either case above base 10). Anything after the digits is ignored; no
// digits give 0. A value outside T saturates at T's nearest limit, it never wraps; for an
// unsigned T a minus sign before a non-zero magnitude gives 0.
template <std::integral T> T leading_number(std::string_view text, int base = 10) noexcept {
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+')
        negative = text[pos++] == '-';
    // The magnitude alone, so that a second sign is not taken for a digit.
    std::uintmax_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data() + pos, text.data() + text.size(), magnitude, base);
    if (error == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<std::uintmax_t>::max();
    else if (error != std::errc())
        return 0;

    using Limits = std::numeric_limits<T>;
    if (!negative)
        return magnitude > static_cast<std::uintmax_t>(Limits::max()) ? Limits::max()
                                                                      : static_cast<T>(magnitude);
    if constexpr (std::is_unsigned_v<T>) {
        return 0;
    } else {
        // |min| is max + 1 in two's complement.
        const auto lowest = static_cast<std::uintmax_t>(Limits::max()) + 1;
        if (magnitude >= lowest)
            return Limits::min();
        return static_cast<T>(-static_cast<T>(magnitude));
    }
}

// `value` as decimal text, a minus sign before negative values ("%ld").
template <std::integral T> std::string decimal_text(T value) {
    char buffer[std::numeric_limits<T>::digits10 + 3];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// `value` as hexadecimal text with at least `width` digits, zeros in front ("%08x" or, with
// `capitals`, "%08X").
std::string hex_text(std::uint64_t value, int width = 1, bool capitals = false);

// Appends two capital hexadecimal digits for every byte of `bytes` ("00FF7A").
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit in either case, or -1 for any other character.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
