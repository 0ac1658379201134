#pragma once

#include "platform/number_text.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

// A 128-bit class, interface or library identifier. The text form is the braced one,
// "{E6101795-5F97-47AB-B850-3AA210CCFA34}": 8-4-4-4-12 hexadecimal digits, the first three
// groups read as numbers, the last two as bytes in order.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

namespace detail {

// Reads `count` hex digits at `pos`; nullopt when one is not a digit.
constexpr std::optional<std::uint32_t> guid_hex(std::string_view text, std::size_t pos,
                                                std::size_t count) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = platform::hex_digit_value(text[pos + i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace detail

// Parses the braced text form (digits in either case). Anything else, including the form
// without braces, blanks or trailing text, gives nullopt.
constexpr std::optional<Guid> parse_guid(std::string_view text) noexcept {
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    Guid guid;
    const auto d1 = detail::guid_hex(text, 1, 8);
    const auto d2 = detail::guid_hex(text, 10, 4);
    const auto d3 = detail::guid_hex(text, 15, 4);
    if (!d1 || !d2 || !d3)
        return std::nullopt;
    guid.data1 = *d1;
    guid.data2 = static_cast<std::uint16_t>(*d2);
    guid.data3 = static_cast<std::uint16_t>(*d3);
    constexpr std::size_t byte_pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = detail::guid_hex(text, byte_pos[i], 2);
        if (!byte)
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(*byte);
    }
    return guid;
}

// A GUID constant from its text; a malformed text fails to compile.
consteval Guid guid(std::string_view text) {
    const auto parsed = parse_guid(text);
    if (!parsed)
        throw "malformed GUID text";
    return *parsed;
}

// The braced text form with capital digits.
std::string format_guid(const Guid& guid);

} // namespace com
