// 8-bit metafile text in the code page of its font's character set: one character per byte,
// so that the recorded advances stay with their characters.
#include "metafile/code_page.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace metafile {
namespace {

// Expected in the slot of a double-byte character's trail byte, so that two bytes still give two
// characters.
constexpr char32_t second_byte = 0x200B;
// Expected for a byte that yields no character: undefined in its code page, a lead byte without a
// valid trail, or a non-ASCII byte of an unknown character set.
constexpr char32_t unknown = 0xFFFD;

// `text` needs as many characters as `bytes` has bytes. `name` becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores.
struct CodePageCase {
    const char* name;
    std::uint8_t charset;
    std::string bytes;
    std::u32string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw contents.
void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

// The Shift-JIS row shows the slot rule: five bytes are two pairs and one single-byte kana, giving
// 2 + 2 + 1 characters. In "\x93 " the space cannot be a trail byte, so it survives as its own
// character.
const CodePageCase code_page_cases[] = {
    {"ansi_is_windows_1252", 0, "caf\xE9 \x80", U"café €"},
    {"default_is_windows_1252", 1, "\x93ok\x94", U"\u201Cok\u201D"},
    {"ansi_unused_byte", 0, "a\x81", {U'a', unknown}},
    {"symbol_in_private_use", 2, "A\xB7", U"\uF041\uF0B7"},
    {"russian_1251", 204, "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", U"Привет, мир"},
    {"greek_1253", 161, "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", U"Καλημέρα"},
    {"greek_undefined_byte", 161, "\xAA", {unknown}},
    {"east_europe_1250", 238, "\x8A\x9E\xE8", U"Šžč"},
    {"turkish_1254", 162, "\xD0\xFD\xDE", U"ĞıŞ"},
    {"hebrew_1255", 177, "\xF9\xEC\xE5\xED", U"שלום"},
    {"arabic_1256", 178, "\xC7\xE1", U"ال"},
    {"baltic_1257", 186, "\xE0\xD0", U"ąŠ"},
    // A base letter and a combining mark keep a slot each: not joined into one character.
    {"vietnamese_1258_mark_keeps_its_slot", 163,
     "\xC3"
     "A\xEC",
     U"ĂA\u0301"},
    {"thai_874", 222, "\xA1", U"ก"},
    {"oem_437", 255, "\x82", U"é"},
    {"shift_jis_932", 128, "\x93\xFA\x96\x7B\xB1", {U'日', second_byte, U'本', second_byte, U'ｱ'}},
    {"gb2312_936", 134, "\xC4\xE3\xBA\xC3", {U'你', second_byte, U'好', second_byte}},
    {"hangul_949", 129, "\xC7\xD1!", {U'한', second_byte, U'!'}},
    {"big5_950", 136, "\xA4\xA4", {U'中', second_byte}},
    {"lead_byte_at_the_end", 128, "a\x93", {U'a', unknown}},
    {"lead_byte_without_its_trail", 128, "\x93 ", {unknown, U' '}},
    {"unknown_charset_keeps_ascii", 3, "a\xE9", {U'a', unknown}},
};

class CodePageText : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageText, DecodesByTheFontsCharacterSet) {
    const CodePageCase& c = GetParam();
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const std::u32string text = decode_code_page({data, c.bytes.size()}, c.charset);
    EXPECT_EQ(text, c.text);
    // Once the texts are equal, this can fail only if the table's own expectation has the wrong
    // length.
    EXPECT_EQ(text.size(), c.bytes.size()) << "one character per byte";
}

INSTANTIATE_TEST_SUITE_P(Charsets, CodePageText, testing::ValuesIn(code_page_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace metafile
