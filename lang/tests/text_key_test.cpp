/*
 * Pins down the key table and its lookups: the order and numbers of the rows, the spelling of the
 * names, the agreement between who shows a key and its English text, and the answers for names and
 * numbers that are not in the table.
 */
#include "lang/text_key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using lang::TextKey;

TEST(TextKeyTable, NumbersFollowTableOrder) {
    // The table runs in number order except for two permuted stretches, and 66 and 114 to 117
    // are not used.
    std::vector<int> want;
    for (int n = 0; n <= 19; ++n)
        want.push_back(n);
    want.insert(want.end(), {21, 22, 23, 20, 24, 25, 26, 27, 28, 30, 29});
    for (int n = 31; n <= 65; ++n)
        want.push_back(n);
    for (int n = 67; n <= 113; ++n)
        want.push_back(n);
    for (int n = 118; n <= 125; ++n)
        want.push_back(n);

    std::vector<int> numbers;
    // The expected list has 20 + 11 + 35 + 47 + 8 = 121 numbers, the declared table size. A row
    // left out of the table would leave a zero-filled one at its end, which shows here as a stray
    // 0.
    for (const lang::TextKeyEntry& e : lang::text_keys)
        numbers.push_back(lang::key_number(e.key));
    EXPECT_EQ(numbers, want);
}

TEST(TextKeyTable, NamesAreUniqueUpperCaseAndFoundAgain) {
    std::set<std::string_view> names;
    for (const lang::TextKeyEntry& e : lang::text_keys) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(names.insert(e.name).second);
        EXPECT_EQ(e.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string_view::npos);
        // Also fails if two names differ only in case, since the lookup would return the earlier
        // row's key for both.
        EXPECT_EQ(lang::find_text_key(e.name), e.key);
    }
}

TEST(TextKeyTable, EveryShownKeyHasItsEnglishText) {
    for (const lang::TextKeyEntry& e : lang::text_keys) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(lang::is_shown(e.key), !e.english.empty());
        EXPECT_EQ(lang::english_text(e.key), e.english);
    }
}

TEST(TextKeyTable, LookupsOfUnknownKeys) {
    struct Case {
        const char* name;
        std::optional<TextKey> want;
    };
    const Case cases[] = {
        {"menu_file", TextKey::MENU_FILE},
        {"Pdf_Settings", TextKey::PDF_SETTINGS},
        {"MENU_FILE ", std::nullopt},
        {"MENU", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lang::find_text_key(c.name), c.want);
    }
    // Covers both gaps, the number just past the last key and a negative one. The casts are well
    // defined because TextKey has a fixed underlying type of int.
    for (const int unused : {66, 114, 117, 126, -1}) {
        SCOPED_TRACE(unused);
        const auto key = static_cast<TextKey>(unused);
        EXPECT_EQ(lang::entry_of(key), nullptr);
        EXPECT_EQ(lang::key_name(key), "");
        EXPECT_EQ(lang::english_text(key), "");
        EXPECT_FALSE(lang::is_shown(key));
    }
}

} // namespace
