// GUID text, BSTR and UTF conversions, variant conversions.
#include "platform/com/bstr.hpp"
#include "platform/com/guid.hpp"
#include "platform/com/hresult.hpp"
#include "platform/com/variant.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace com;

namespace {

struct GuidCase {
    const char* name;
    const char* text;
    std::optional<const char*> formatted; // nullopt: refused
};

// GoogleTest finds this by argument-dependent lookup and calls it to show the parameter, so a
// failure names the case instead of dumping the bytes of the struct.
void PrintTo(const GuidCase& c, std::ostream* out) { *out << c.name; }

// Each refused text departs from the braced form in one way. DashMoved keeps the right length and
// digit count, but its first dash comes after seven digits instead of eight. SignInGroup has eight
// characters before the dash, one of them a plus sign that a general number reader would accept.
// The accepted texts come back in capitals.
const GuidCase guid_cases[] = {
    {"Capitals", "{E6101795-5F97-47AB-B850-3AA210CCFA34}",
     "{E6101795-5F97-47AB-B850-3AA210CCFA34}"},
    {"SmallLetters", "{3c9d0f51-6e2b-4f17-9d40-c85e1a7f2b63}",
     "{3C9D0F51-6E2B-4F17-9D40-C85E1A7F2B63}"},
    {"AllZero", "{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"},
    {"WithoutBraces", "E6101795-5F97-47AB-B850-3AA210CCFA34", std::nullopt},
    {"NotHex", "{E6101795-5F97-47AB-B850-3AA210CCFA3G}", std::nullopt},
    {"DashMoved", "{E610179-55F97-47AB-B850-3AA210CCFA34}", std::nullopt},
    {"TrailingText", "{E6101795-5F97-47AB-B850-3AA210CCFA34}x", std::nullopt},
    {"LeadingBlank", " {E6101795-5F97-47AB-B850-3AA210CCFA34}", std::nullopt},
    {"SignInGroup", "{+6101795-5F97-47AB-B850-3AA210CCFA34}", std::nullopt},
    {"Empty", "", std::nullopt},
};

class GuidText : public testing::TestWithParam<GuidCase> {};

TEST_P(GuidText, ParsesAndFormats) {
    const GuidCase& c = GetParam();
    const auto parsed = parse_guid(c.text);
    // Has to be an ASSERT: if a text that should be refused were parsed, going on would
    // dereference the empty `formatted`.
    ASSERT_EQ(parsed.has_value(), c.formatted.has_value());
    if (parsed) {
        EXPECT_EQ(format_guid(*parsed), *c.formatted);
    }
}

// The case name becomes part of the test name, so names must be unique within the array and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, GuidText, testing::ValuesIn(guid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Guid, FieldsFollowTheTextOrder) {
    // Being constexpr, the literal is parsed at compile time, which lets the static_assert check
    // the first three fields as numbers.
    constexpr Guid g = guid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    static_assert(g.data1 == 0x00112233u && g.data2 == 0x4455 && g.data3 == 0x6677);
    // The last two text groups fill data4 byte by byte from the left: 8899 gives bytes 0 and 1,
    // and AABBCCDDEEFF gives bytes 2 to 7.
    EXPECT_EQ(g.data4[0], 0x88);
    EXPECT_EQ(g.data4[7], 0xFF);
    // The two differ only in the last byte, so the comparison has to reach data4[7].
    EXPECT_NE(g, guid("{00112233-4455-6677-8899-AABBCCDDEEFE}"));
}

TEST(HResult, FormatsAsEightCapitalDigits) {
    EXPECT_EQ(format_hresult(E_INVALIDARG), "80070057");
    EXPECT_EQ(format_hresult(S_FALSE), "00000001");
    EXPECT_STREQ(hresult_name(REGDB_E_CLASSNOTREG), "REGDB_E_CLASSNOTREG");
    EXPECT_STREQ(hresult_name(make_hresult(0x80001234)), "");
    EXPECT_TRUE(failed(E_INVALIDARG));
    // S_FALSE is 1, a success code that is not zero. Success depends on the sign bit, so testing
    // for zero would be wrong here.
    EXPECT_TRUE(succeeded(S_FALSE));
}

struct Utf8Case {
    const char* name;
    // The texts are string objects rather than char pointers so that a case can hold a zero byte.
    std::string utf8;
    std::u16string utf16;
    std::string back; // the UTF-8 that comes back from the UTF-16
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

// Malformed input costs one U+FFFD per byte, not one per broken sequence: the two bytes of
// Truncated give two replacements and the three of EncodedSurrogate give three. SurrogatePair is
// U+1F600: less 0x10000 it leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten
// bits 0x200 give DE00. EmbeddedZero passes its length of 3 because a constructor taking only the
// literal would stop at the zero.
const Utf8Case utf8_cases[] = {
    {"Ascii", "Report 1", u"Report 1", "Report 1"},
    {"TwoBytes", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
    {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
    {"SurrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {"LoneContinuation", "a\x80z", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
    {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"Truncated", "\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class Utf8Conversion : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, ThroughBstr) {
    const Utf8Case& c = GetParam();
    Bstr text(c.utf8);
    EXPECT_EQ(text.view(), c.utf16);
    // Length counts 16-bit units, not characters, so SurrogatePair has length 2.
    EXPECT_EQ(text.length(), c.utf16.size());
    EXPECT_EQ(text.utf8(), c.back);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Conversion, testing::ValuesIn(utf8_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Conversion, UnpairedSurrogatesBecomeReplacements) {
    // The literals are split because a hex escape takes as many hex digits as follow, and "b" is
    // one of them.
    EXPECT_EQ(utf8_from_utf16(std::u16string(u"a\xD800"
                                             u"b")),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_from_utf16(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    // A high half at the very end: the converter has to notice that no unit follows instead of
    // reading one.
    EXPECT_EQ(utf8_from_utf16(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");
}

TEST(Bstr, NullIsTheEmptyText) {
    EXPECT_EQ(bstr_length(nullptr), 0u);
    EXPECT_EQ(utf8_from_bstr(nullptr), "");
    free_bstr(nullptr);
    Bstr empty("");
    // Empty text still gets an allocated, terminated BSTR, unlike null, though both read as empty.
    // The ASSERT guards the read of the first unit below.
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], u'\0');
}

TEST(Bstr, HolderFreesWhatItHolds) {
    Bstr text("first");
    *text.out() = bstr_from_utf8("second"); // out() frees "first"
    EXPECT_EQ(text.utf8(), "second");
    // Moving must leave the source null, or both holders would free the same BSTR.
    Bstr moved = std::move(text);
    EXPECT_EQ(text.get(), nullptr);
    // After release() the caller owns the BSTR, which is why it is freed by hand below.
    BSTR raw = moved.release();
    EXPECT_EQ(utf8_from_bstr(raw), "second");
    free_bstr(raw);
}

struct ChangeCase {
    const char* name;
    Variant source;
    VarType to;
    HRESULT want;
    std::string want_text; // the converted value as text, when it succeeds
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// Puts the type in front of the value, so a conversion that gives the right number in the wrong
// type still fails: "i2:42" is not "i4:42".
std::string text_of(const Variant& v) {
    switch (v.type) {
    case VarType::empty:
        return "<empty>";
    case VarType::i2:
        return "i2:" + std::to_string(v.i2);
    case VarType::i4:
        return "i4:" + std::to_string(v.i4);
    case VarType::bstr:
        return "bstr:" + utf8_from_bstr(v.bstr);
    }
    // Reached when `type` matches none of the cases above.
    return "?";
}

// The numbers sit at the edges of the 16-bit range: -32768 still fits, while 32768 and 40000
// overflow. Blanks around a number are accepted, but letters after it are a type mismatch. An
// empty variant converts to 0 or to empty text, whereas a text variant holding "" is refused as a
// number.
std::vector<ChangeCase> change_cases() {
    return {
        {"TextToShort", Variant::from_utf8("  -12 "), VarType::i2, S_OK, "i2:-12"},
        {"PlusSign", Variant::from_utf8("+7"), VarType::i4, S_OK, "i4:7"},
        {"TextTooBigForShort", Variant::from_utf8("32768"), VarType::i2, DISP_E_OVERFLOW, ""},
        {"TextHugeForLong", Variant::from_utf8("99999999999999999999999"), VarType::i4,
         DISP_E_OVERFLOW, ""},
        {"Word", Variant::from_utf8("two"), VarType::i4, DISP_E_TYPEMISMATCH, ""},
        {"TrailingLetters", Variant::from_utf8("5x"), VarType::i4, DISP_E_TYPEMISMATCH, ""},
        {"EmptyText", Variant::from_utf8(""), VarType::i4, DISP_E_TYPEMISMATCH, ""},
        {"TwoSigns", Variant::from_utf8("+-1"), VarType::i4, DISP_E_TYPEMISMATCH, ""},
        {"LongToShortFits", Variant::from_i4(-32768), VarType::i2, S_OK, "i2:-32768"},
        {"LongToShortOverflows", Variant::from_i4(40000), VarType::i2, DISP_E_OVERFLOW, ""},
        {"ShortToText", Variant::from_i2(-5), VarType::bstr, S_OK, "bstr:-5"},
        {"EmptyToLong", Variant(), VarType::i4, S_OK, "i4:0"},
        {"EmptyToText", Variant(), VarType::bstr, S_OK, "bstr:"},
        {"TextToText", Variant::from_utf8("same"), VarType::bstr, S_OK, "bstr:same"},
    };
}

class VariantChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(VariantChange, ConvertsOrRefuses) {
    const ChangeCase& c = GetParam();
    // Starts with a recognisable value, so that a refused conversion which clears or half-writes
    // the target shows up in the last check.
    Variant target = Variant::from_utf8("untouched");
    EXPECT_EQ(change_type(target, c.source, c.to), c.want);
    EXPECT_EQ(text_of(target), succeeded(c.want) ? c.want_text : "bstr:untouched");
}

INSTANTIATE_TEST_SUITE_P(Values, VariantChange, testing::ValuesIn(change_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Variant, ConvertsInPlaceAndCopiesDeeply) {
    Variant v = Variant::from_utf8("42");
    // Source and target are the same object, so change_type must finish reading the text before it
    // replaces it.
    ASSERT_EQ(change_type(v, v, VarType::i2), S_OK);
    EXPECT_EQ(text_of(v), "i2:42");
    Variant text = Variant::from_utf8("kept");
    Variant copy = text;
    // Clearing the original would leave `copy` with a freed string if copying shared the BSTR.
    text.clear();
    EXPECT_EQ(text_of(copy), "bstr:kept");
}

} // namespace
