/*
 * Converts text between UTF-8 and UTF-16 and manages the length-prefixed blocks behind BSTR. Both
 * conversions pass through single code points: input units are decoded into a char32_t, which an
 * append helper then encodes for the other side. Allocating, freeing and measuring share one block
 * layout: a 32-bit byte count, the code units, then a zero unit. The pointer handed out addresses
 * the units, not the start of the block.
 */
#include "platform/com/bstr.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace com {

namespace {

constexpr char32_t replacement = 0xFFFD;

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which gives 0xD83D and
        // 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at `pos` and moves past it; a malformed one yields U+FFFD and
// moves past its first byte only.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    std::size_t extra = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, so they reach the last branch together with
    // stray continuation bytes and values above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return replacement;
    }
    // `pos` is already past the lead byte, so this compares the bytes left and keeps the loop from
    // reading beyond the end.
    if (text.size() - pos < extra)
        return replacement;
    for (std::size_t i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return replacement;
        code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below the minimum 0x800, and is refused as overlong. As `pos` has not
    // moved on, its two continuation bytes are then decoded alone, making three U+FFFD in all.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return replacement;
    pos += extra;
    return code;
}

} // namespace

BSTR alloc_bstr(std::u16string_view text) noexcept {
    // The byte count and the terminator together must fit in 32 bits, or the cast below would cut
    // the length.
    constexpr std::size_t max_units =
        (std::numeric_limits<std::uint32_t>::max() - sizeof(char16_t)) / sizeof(char16_t);
    if (text.size() > max_units)
        return nullptr;
    const std::uint32_t bytes = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
    auto* block =
        static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
    if (!text.empty())
        std::memcpy(chars, text.data(), bytes);
    chars[text.size()] = u'\0';
    return chars;
}

void free_bstr(BSTR text) noexcept {
    // Steps back over the length prefix to the address malloc returned.
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

std::size_t bstr_length(const char16_t* text) noexcept {
    if (!text)
        return 0;
    std::uint32_t bytes;
    // Reads the stored count instead of looking for a zero, so embedded zeros are counted; 8 bytes
    // give 4 units.
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(char16_t);
}

std::u16string_view bstr_view(const char16_t* text) noexcept {
    return text ? std::u16string_view(text, bstr_length(text)) : std::u16string_view();
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation is enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        append_utf16(out, decode_utf8(text, pos));
    return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                       (static_cast<char32_t>(text[i + 1]) - 0xDC00);
                // Without this the low surrogate would be read again as an unpaired one.
                ++i;
            } else {
                code = replacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            code = replacement;
        }
        append_utf8(out, code);
    }
    return out;
}

BSTR bstr_from_utf8(std::string_view text) {
    const std::u16string wide = utf16_from_utf8(text);
    BSTR result = alloc_bstr(wide);
    // A null BSTR means the empty string, so a failed allocation must not be returned as one.
    if (!result)
        throw std::bad_alloc();
    return result;
}

std::string utf8_from_bstr(const char16_t* text) { return utf8_from_utf16(bstr_view(text)); }

} // namespace com
