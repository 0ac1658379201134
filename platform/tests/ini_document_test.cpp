#include "platform/ini_document.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> want;
};

const ReadCase read_cases[] = {
    {"plain", "[A]\nk=v\n", "A", "k", "v"},
    {"section_case", "[Device]\nk=v\n", "DEVICE", "k", "v"},
    {"key_case", "[A]\nDeviceName=X\n", "a", "devicename", "X"},
    {"trimmed_names_and_value", "  [ A ]  \n  k  =  v w  \n", "A", "k", "v w"},
    {"double_quotes_removed", "[A]\nk=\"  v \"\n", "A", "k", "  v "},
    {"single_quotes_removed", "[A]\nk='v'\n", "A", "k", "v"},
    {"unmatched_quote_kept", "[A]\nk=\"v\n", "A", "k", "\"v"},
    {"empty_value_present", "[A]\nk=\n", "A", "k", ""},
    {"equals_in_value", "[A]\nk=a=b=c\n", "A", "k", "a=b=c"},
    {"crlf", "[A]\r\nk=v\r\n", "A", "k", "v"},
    {"no_trailing_newline", "[A]\nk=v", "A", "k", "v"},
    {"bom", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
    {"garbage_lines", "junk\n\x01\x02\n[A]\nno equals here\nk=v\n]]\n", "A", "k", "v"},
    {"duplicate_key_first_wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
    {"duplicate_section_first_wins", "[A]\nk=1\n[A]\nk=2\n", "A", "k", "1"},
    {"key_in_other_section", "[A]\nx=1\n[B]\nk=v\n", "A", "k", std::nullopt},
    {"missing_section", "[A]\nk=v\n", "B", "k", std::nullopt},
    {"key_before_any_section", "k=v\n[A]\n", "A", "k", std::nullopt},
    {"comment_not_a_key", "[A]\n;k=v\n", "A", ";k", std::nullopt},
    {"utf8_value", "[A]\nk=Grüße\n", "A", "k", "Grüße"},
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    const ReadCase& c = GetParam();
    TempDir dir;
    write_text(dir / "f.ini", c.text);
    EXPECT_EQ(read_profile_string(dir / "f.ini", c.section, c.key), c.want);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniRead, testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, MissingFileIsAbsent) {
    TempDir dir;
    EXPECT_EQ(read_profile_string(dir / "none.ini", "A", "k"), std::nullopt);
    EXPECT_EQ(get_profile_string(dir / "none.ini", "A", "k", "dflt"), "dflt");
}

TEST(IniRead, ClassicReadGivesDefaultForEmptyValueAndCuts) {
    TempDir dir;
    write_text(dir / "f.ini", "[A]\nempty=\nlong=abcdef\n");
    EXPECT_EQ(get_profile_string(dir / "f.ini", "A", "empty", "d"), "d");
    EXPECT_EQ(get_profile_string(dir / "f.ini", "A", "long", "d", 3), "abc");
    EXPECT_EQ(get_profile_string(dir / "f.ini", "A", "long", "d"), "abcdef");
}

TEST(IniWrite, KeepsOtherLinesAndComments) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "; header comment\n[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    ASSERT_TRUE(write_profile_string(file, "a", "X", "10"));
    ASSERT_TRUE(write_profile_string(file, "A", "z", "3"));
    ASSERT_TRUE(write_profile_string(file, "C", "w", "4"));
    EXPECT_EQ(read_text(file),
              "; header comment\n[A]\nx=10\nz=3\n\n; about B\n[B]\ny=2\n[C]\nw=4\n");
}

TEST(IniWrite, CreatesFileAndSection) {
    TempDir dir;
    const auto file = dir / "new.ini";
    ASSERT_TRUE(write_profile_string(file, "Pages", "Count", "0"));
    EXPECT_EQ(read_text(file), "[Pages]\nCount=0\n");
}

TEST(IniWrite, FailsInMissingFolderAndLeavesNothing) {
    TempDir dir;
    EXPECT_FALSE(write_profile_string(dir / "no" / "f.ini", "A", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(IniWrite, DeleteSectionAndKey) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "[A]\nk=1\nj=2\n[B]\nk=3\n");
    ASSERT_TRUE(delete_profile_section(file, "a"));
    ASSERT_TRUE(delete_profile_key(file, "B", "K"));
    EXPECT_EQ(read_text(file), "[B]\n");
    EXPECT_TRUE(delete_profile_section(file, "missing"));
}

TEST(IniWrite, ReplacesAtomicallyWithoutLeftovers) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "[A]\nk=1\n");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    const auto inode_before = std::filesystem::hard_link_count(file);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(write_profile_string(file, "A", "k", std::to_string(i)));
    EXPECT_EQ(read_profile_string(file, "A", "k"), "19");
    EXPECT_EQ(inode_before, 1u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(IniDocument, EntriesAndSectionNames) {
    IniDocument doc;
    doc.set("One", "a", "1");
    doc.set("Two", "b", "\"quoted\"");
    doc.set("one", "c", "3");
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"One", "Two"}));
    const auto entries = doc.entries("TWO");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, "quoted");
    EXPECT_EQ(doc.entries("One").size(), 2u);
}

} // namespace
