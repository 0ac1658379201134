/*
 * Runs tables of fixed cases through name_less, which orders file names, and wildcard_match, which
 * tests a name against a pattern. An order case lists names in the expected order; the test
 * reverses a copy, sorts it and compares. A pattern case pairs a pattern and a name with the
 * expected answer. The cases share no state, so a new rule needs only a new row.
 */
#include "converter/engine/intake/name_order.hpp"
#include "converter/engine/intake/wildcard_match.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using intake::name_less;
using intake::wildcard_match;

namespace {

TEST(NameOrder, SortsAsAFileManagerLists) {
    struct Case {
        const char* name;
        std::vector<std::string> sorted;
    };
    // The long numbers have 20 and 21 digits, more than 64 bits hold, so parsing them into an
    // integer would overflow.
    const Case cases[] = {
        {"numbers by value", {"scan1.tif", "scan2.tif", "scan10.tif", "scan100.tif"}},
        {"case ignored", {"apple.jpg", "Banana.jpg", "cherry.jpg", "Date.jpg"}},
        {"equal but for case, by bytes", {"PHOTO.jpg", "Photo.jpg", "photo.jpg"}},
        {"leading zeros equal by value, then bytes", {"a001.png", "a01.png", "a1.png", "a2.png"}},
        {"several digit runs", {"v1.2.jpg", "v1.10.jpg", "v2.1.jpg", "v10.0.jpg"}},
        {"prefix first", {"img", "img.jpg", "img1", "img1.jpg"}},
        {"digits before letters", {"1.jpg", "9.jpg", "10.jpg", "a.jpg"}},
        {"long numbers", {"x99999999999999999999.jpg", "x100000000000000000000.jpg"}},
        {"non-ASCII after ASCII", {"z.jpg", "\xC3\xA9t\xC3\xA9.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names = c.sorted;
        std::reverse(names.begin(), names.end());
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return name_less(a, b); });
        // std::sort may reorder equal elements, so names differing only in case or leading zeros
        // need a definite order to pass.
        EXPECT_EQ(names, c.sorted);
        for (const std::string& name : c.sorted)
            EXPECT_FALSE(name_less(name, name)) << name;
    }
}

TEST(WildcardMatch, MatchesWholeNamesWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // With "*x" on "xxxy" the star grows until the name is used up while "x" is still unmatched,
    // hence false.
    const Case cases[] = {
        {"*.jpg", "PHOTO.JPG", true},
        {"*.JPG", "photo.jpg", true},
        {"*.jpg", "photo.jpeg", false},
        {"*.jpg", "photo.jpg.txt", false},
        {"*.*", "noext", false},
        {"*.*", "a.b", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*ab*c", "xabyabzc", true}, // the first "ab" is not the one that fits
        {"*a*b", "aaab", true},
        {"*x", "xxxy", false},
        {"a*b*c*d", "abcabcabcd", true},
        {"scan??.tif", "scan01.tif", true},
        {"?.jpg", "\xC3\xA9.jpg", true}, // one letter, two bytes
        {"*\xC3\xA9*", "caf\xC3\xA9.png", true},
        {"./", "./", true},
        {"../", "./", false},
        {"[ab].jpg", "a.jpg", false}, // brackets are plain characters
        {"[ab].jpg", "[AB].JPG", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
}

} // namespace
