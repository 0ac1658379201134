// Numbers and texts as files hold them: the leading-number rule, hexadecimal, the UTF-8 cut.
#include "platform/number_text.hpp"
#include "platform/utf8_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using platform::leading_number;

struct LeadingCase {
    const char* name;
    const char* text;
    std::int32_t as_int;   // leading_number<std::int32_t>
    std::int16_t as_short; // leading_number<std::int16_t>
};

void PrintTo(const LeadingCase& c, std::ostream* out) { *out << c.name; }

// Blanks and tabs may come first, then at most one sign, and a digit must follow it directly;
// otherwise the result is 0, as for "+-5" and "- 5". A newline does not count as a blank. Values
// past a limit stop at that limit.
const LeadingCase leading_cases[] = {
    {"Plain", "42", 42, 42},
    {"TrailingText", "3 columns", 3, 3},
    {"NoDigits", "junk", 0, 0},
    {"Empty", "", 0, 0},
    {"OnlyBlanks", " \t ", 0, 0},
    {"LeadingBlanks", " \t-12", -12, -12},
    {"PlusSign", "+99", 99, 99},
    {"LeadingZeros", "0007", 7, 7},
    {"TwoSigns", "+-5", 0, 0},
    {"TwoMinus", "--5", 0, 0},
    {"BlankAfterSign", "- 5", 0, 0},
    {"NewlineIsNoBlank", "\n5", 0, 0},
    {"IntMax", "2147483647", INT32_MAX, INT16_MAX},
    {"PastIntMax", "2147483648", INT32_MAX, INT16_MAX},
    {"IntMin", "-2147483648", INT32_MIN, INT16_MIN},
    {"PastIntMin", "-2147483649", INT32_MIN, INT16_MIN},
    {"PastEveryLimit", "-99999999999999999999999", INT32_MIN, INT16_MIN},
    {"ShortMax", "32767", 32767, INT16_MAX},
    {"PastShortMax", "100000", 100000, INT16_MAX},
    {"MinusZero", "-0", 0, 0},
};

class LeadingNumber : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumber, ReadsTheDigitsAtTheStartAndSaturates) {
    const LeadingCase& c = GetParam();
    EXPECT_EQ(leading_number<std::int32_t>(c.text), c.as_int);
    // The same text saturates by the target type: "100000" stays 100000 as 32 bits but becomes
    // 32767 as 16 bits.
    EXPECT_EQ(leading_number<std::int16_t>(c.text), c.as_short);
}

INSTANTIATE_TEST_SUITE_P(Texts, LeadingNumber, testing::ValuesIn(leading_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeadingNumber, LongAndUnsignedAndHexadecimal) {
    // This is 2 to the power 63, one more than a 64-bit long can hold.
    EXPECT_EQ(leading_number<long>("9223372036854775808"), LONG_MAX);
    EXPECT_EQ(leading_number<long>("-9223372036854775808"), LONG_MIN);
    EXPECT_EQ(leading_number<std::uint32_t>("ffffffff", 16), 0xFFFFFFFFu);
    EXPECT_EQ(leading_number<std::uint32_t>("1ffffffff", 16), 0xFFFFFFFFu);
    EXPECT_EQ(leading_number<std::uint32_t>("00000002", 16), 2u);
    // Capital and small digits may be mixed, and reading stops at the semicolon.
    EXPECT_EQ(leading_number<std::uint32_t>("FFfe;", 16), 0xFFFEu);
    EXPECT_EQ(leading_number<std::uint32_t>("zz", 16), 0u);
    // A negative text gives 0 for an unsigned type and does not wrap round to 0xFFFFFFFF.
    EXPECT_EQ(leading_number<std::uint32_t>("-1", 16), 0u);
    EXPECT_EQ(leading_number<std::uint32_t>("-0", 16), 0u);
}

TEST(NumberText, WritesPlainDigits) {
    EXPECT_EQ(platform::decimal_text(0), "0");
    EXPECT_EQ(platform::decimal_text(std::int16_t{-32768}), "-32768");
    EXPECT_EQ(platform::decimal_text(INT32_MIN), "-2147483648");
    EXPECT_EQ(platform::decimal_text(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(platform::hex_text(0x2A, 8), "0000002a");
    // The width is a minimum: four digits are asked for, but eight are needed and none is cut off.
    EXPECT_EQ(platform::hex_text(0xABCDEF12, 4, /*capitals=*/true), "ABCDEF12");
    EXPECT_EQ(platform::hex_text(0, 2, true), "00");
    EXPECT_EQ(platform::hex_text(UINT64_MAX), "ffffffffffffffff");
    // Starts with a character of its own to show that the bytes are appended, two digits each, and
    // do not replace the text.
    std::string bytes = "<";
    const std::uint8_t data[] = {0x00, 0xFF, 0x7A, 0x09};
    platform::append_hex_bytes(bytes, data);
    EXPECT_EQ(bytes, "<00FF7A09");
    platform::append_hex_bytes(bytes, {});
    EXPECT_EQ(bytes, "<00FF7A09");
}

TEST(NumberText, HexDigitValues) {
    EXPECT_EQ(platform::hex_digit_value('0'), 0);
    EXPECT_EQ(platform::hex_digit_value('9'), 9);
    EXPECT_EQ(platform::hex_digit_value('a'), 10);
    EXPECT_EQ(platform::hex_digit_value('F'), 15);
    // Includes the direct neighbours of the digit ranges: '/' and ':' around 0 to 9, '@' before
    // 'A', '`' before 'a', and the letters just after F and f. An off-by-one in a range check
    // would show here.
    for (const char other : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
        EXPECT_EQ(platform::hex_digit_value(other), -1) << other;
}

TEST(CutCharacters, NeverSplitsACharacter) {
    struct CutCase {
        std::string text;
        // Counts characters, not bytes: "a€b" cut at 2 keeps four bytes, one for the letter and
        // three for the euro sign.
        std::size_t limit;
        std::string want;
    };
    // The stray byte does not use up the limit, so with a limit of 1 both it and the "x" stay. A
    // limit beyond the end returns the whole text.
    const CutCase cases[] = {
        {"abc", 3, "abc"},     {"abcd", 3, "abc"}, {"жжжж", 3, "жжж"}, {"a€b", 2, "a€"},
        {"😀😀", 1, "😀"},        {"", 0, ""},        {"x", 0, ""},       {"abc", 99, "abc"},
        {"\x80x", 1, "\x80x"}, // a stray continuation byte belongs to no character
    };
    for (const CutCase& c : cases) {
        // Names the text in a failure message, since the cases share one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::cut_characters(c.text, c.limit), c.want);
    }
}

} // namespace
