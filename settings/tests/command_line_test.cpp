/*
 * Checks how the text of a window id becomes a 32-bit number, or no value when the text is
 * refused. One table drives a single parameterised test, and the case names become the test names.
 */
#include "settings/settings_request.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace settings {
namespace {

struct WindowIdCase {
    const char* name;
    const char* text;
    std::optional<std::uint32_t> want;
};

void PrintTo(const WindowIdCase& c, std::ostream* out) { *out << c.name; }

// Accepted values run from -2147483648 to 4294967295. Negative ones wrap modulo 2^32: -1 becomes
// 4294967296 - 1 = 4294967295. One step beyond either end is refused, not wrapped. Blanks,
// prefixes and suffixes make the whole text invalid; no leading digits are salvaged.
const WindowIdCase window_id_cases[] = {
    {"zero", "0", 0u},
    {"decimal", "1234", 1234u},
    {"plus_sign", "+5", 5u},
    {"leading_zeros", "0017", 17u},
    {"largest_unsigned", "4294967295", 4294967295u},
    {"minus_one_is_all_bits", "-1", 4294967295u},
    {"smallest_signed", "-2147483648", 2147483648u},
    {"beyond_32_bits", "4294967296", std::nullopt},
    {"beyond_signed_range", "-2147483649", std::nullopt},
    {"many_digits", "99999999999999999999999", std::nullopt},
    {"hexadecimal", "0x1F", std::nullopt},
    {"octal_prefix", "0o17", std::nullopt},
    {"unit_suffix", "1KB", std::nullopt},
    {"exponent", "1e3", std::nullopt},
    {"trailing_letter", "12a", std::nullopt},
    {"leading_blank", " 12", std::nullopt},
    {"trailing_blank", "12 ", std::nullopt},
    {"empty", "", std::nullopt},
    {"sign_alone", "-", std::nullopt},
    {"two_signs", "+-5", std::nullopt},
    {"non_ascii_digit", "\xd9\xa3", std::nullopt},
};

class WindowId : public testing::TestWithParam<WindowIdCase> {};

TEST_P(WindowId, TakesSignAndDecimalDigitsOnly) {
    EXPECT_EQ(parse_window_id(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Texts, WindowId, testing::ValuesIn(window_id_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings
