#include "metafile/code_page.hpp"

#include "metafile/standard_fonts.hpp"

#include <iconv.h>

#include <cerrno>

namespace metafile {

namespace {

constexpr std::uint8_t symbol_charset = 2;
constexpr char32_t replacement = 0xFFFD;
constexpr char32_t second_byte = 0x200B;

// An iconv conversion into UTF-32 in this machine's byte order, closed with its owner.
class Conversion {
public:
    explicit Conversion(const char* code_page) : cd_(::iconv_open("UTF-32LE", code_page)) {}
    ~Conversion() {
        if (usable()) {
            ::iconv_close(cd_);
        }
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The characters of exactly `length` bytes (after any character iconv held back to join
    // it with a following mark); empty when they are not one whole character, or undefined.
    std::u32string convert(const std::uint8_t* bytes, std::size_t length) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); // a fresh state
        char in_buffer[2] = {};
        for (std::size_t i = 0; i < length; ++i) {
            in_buffer[i] = static_cast<char>(bytes[i]);
        }
        char* in = in_buffer;
        std::size_t in_left = length;
        char out_buffer[32];
        char* out = out_buffer;
        std::size_t out_left = sizeof out_buffer;
        if (::iconv(cd_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0) {
            return {};
        }
        // Flush what the conversion holds back (Vietnamese and Hebrew bases wait for a mark).
        if (::iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
            return {};
        }
        std::u32string characters;
        for (const char* p = out_buffer; p + 4 <= out; p += 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            characters.push_back(char32_t{u[0]} | char32_t{u[1]} << 8 | char32_t{u[2]} << 16 |
                                 char32_t{u[3]} << 24);
        }
        return characters;
    }

private:
    iconv_t cd_;
};

} // namespace

const char* code_page_of(std::uint8_t charset) {
    switch (charset) {
    case 77: // MAC_CHARSET
        return "MACINTOSH";
    case 128: // SHIFTJIS_CHARSET
        return "CP932";
    case 129: // HANGUL_CHARSET
        return "CP949";
    case 130: // JOHAB_CHARSET
        return "JOHAB";
    case 134: // GB2312_CHARSET
        return "CP936";
    case 136: // CHINESEBIG5_CHARSET
        return "CP950";
    case 161: // GREEK_CHARSET
        return "CP1253";
    case 162: // TURKISH_CHARSET
        return "CP1254";
    case 163: // VIETNAMESE_CHARSET
        return "CP1258";
    case 177: // HEBREW_CHARSET
        return "CP1255";
    case 178: // ARABIC_CHARSET
        return "CP1256";
    case 186: // BALTIC_CHARSET
        return "CP1257";
    case 204: // RUSSIAN_CHARSET
        return "CP1251";
    case 222: // THAI_CHARSET
        return "CP874";
    case 238: // EASTEUROPE_CHARSET
        return "CP1250";
    case 255: // OEM_CHARSET
        return "CP437";
    default:
        return nullptr;
    }
}

std::u32string decode_code_page(std::span<const std::uint8_t> bytes, std::uint8_t charset) {
    std::u32string text;
    text.reserve(bytes.size());
    if (charset == symbol_charset) {
        for (std::uint8_t b : bytes) {
            text.push_back(0xF000 + b);
        }
        return text;
    }
    const char* code_page = code_page_of(charset);
    if (code_page == nullptr) {
        // Windows-1252 for ANSI and DEFAULT; ASCII alone for a set this player does not know.
        for (std::uint8_t b : bytes) {
            text.push_back(b < 0x80 || charset <= 1 ? win_ansi_character(b) : replacement);
        }
        return text;
    }
    Conversion conversion(code_page);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] < 0x80 || !conversion.usable()) {
            // Every one of these code pages keeps ASCII in its lower half.
            text.push_back(bytes[i] < 0x80 ? char32_t{bytes[i]} : replacement);
            continue;
        }
        std::u32string one = conversion.convert(&bytes[i], 1);
        if (one.size() == 1) {
            text.push_back(one.front());
            continue;
        }
        // A lead byte: the character takes the next byte too, and both slots.
        if (one.empty() && i + 1 < bytes.size()) {
            std::u32string two = conversion.convert(&bytes[i], 2);
            if (two.size() == 1) {
                text.push_back(two.front());
                text.push_back(second_byte);
                ++i;
                continue;
            }
        }
        text.push_back(replacement);
    }
    return text;
}

} // namespace metafile
