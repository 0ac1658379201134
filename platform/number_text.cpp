/*
 * Turns integers and raw bytes into hexadecimal text, the first with a minimum width, the second
 * at two digits per byte.
 */
#include "platform/number_text.hpp"

#include <algorithm>

namespace platform {

std::string hex_text(std::uint64_t value, int width, bool capitals) {
    // Sixteen digits hold the largest 64-bit value, so to_chars cannot run out of room.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, result.ptr);
    if (capitals)
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    // The width pads but does not cut: 0x1F at width 4 gives 001f, 0x12345 stays 12345.
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.reserve(out.size() + bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0F]);
    }
}

} // namespace platform
