/*
 * Checks reading and changing INI text, both through files and in memory. The read cases run
 * through a direct file lookup and through IniText, which have to agree. The write tests use small
 * helpers that load a document, change it and save it, then compare the whole file. The last group
 * runs the bulk operations of IniDocument on several awkward documents and compares them with the
 * single-key operations, so those serve as the reference.
 */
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
    // nullopt means the key is absent, which differs from an empty string for a key that is
    // present without a value.
    std::optional<std::string> want;
};

// Section and key names match without regard to case, and blanks around names and values are
// dropped. One matching pair of quotes is removed after that trimming, so blanks inside the quotes
// survive, while an unmatched quote stays in the value. Only the first equals sign separates:
// "k=a=b=c" gives "a=b=c". Of repeated keys, or keys in repeated sections, the first counts.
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

// The text held whole reads by the same rules.
TEST_P(IniRead, TextFindsTheSameValue) {
    const ReadCase& c = GetParam();
    TempDir dir;
    write_text(dir / "f.ini", c.text);
    IniText text;
    ASSERT_TRUE(text.load(dir / "f.ini"));
    const std::optional<std::string_view> got = text.get(c.section, c.key);
    // Copies the view into an optional string so both sides have the same type and an absent key
    // stays distinct from an empty value.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniRead, testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, MissingFileIsAbsent) {
    TempDir dir;
    EXPECT_EQ(read_profile_string(dir / "none.ini", "A", "k"), std::nullopt);
    IniText text;
    // After a failed load the object must still answer queries, as holding nothing.
    EXPECT_FALSE(text.load(dir / "none.ini"));
    EXPECT_EQ(text.get("A", "k"), std::nullopt);
    EXPECT_TRUE(text.numbered("A", "k", 3).empty());
}

// One change of a file, as the stores make it: load, change, save.
bool write_key(const std::filesystem::path& file, std::string_view section, std::string_view key,
               std::string_view value) {
    IniDocument document;
    // The result is ignored on purpose: a missing file leaves an empty document, and saving that
    // creates the file.
    document.load(file);
    document.set(section, key, value);
    return document.save(file);
}

bool delete_section(const std::filesystem::path& file, std::string_view section) {
    IniDocument document;
    // Short-circuits to success when there is nothing to delete: a file that does not load or has
    // no such section counts as done, and is not saved. Only a real removal makes the result
    // depend on save().
    return !document.load(file) || !document.remove_section(section) || document.save(file);
}

bool delete_key(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    IniDocument document;
    return !document.load(file) || !document.remove_key(section, key) || document.save(file);
}

TEST(IniWrite, KeepsOtherLinesAndComments) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "; header comment\n[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    // The existing line keeps its own spelling "x" although the caller passes "X"; only the value
    // changes.
    ASSERT_TRUE(write_key(file, "a", "X", "10"));
    // The new key goes right after the last entry of its section, before the blank line, so the
    // comment about B stays next to B.
    ASSERT_TRUE(write_key(file, "A", "z", "3"));
    ASSERT_TRUE(write_key(file, "C", "w", "4"));
    EXPECT_EQ(read_text(file),
              "; header comment\n[A]\nx=10\nz=3\n\n; about B\n[B]\ny=2\n[C]\nw=4\n");
}

TEST(IniWrite, CreatesFileAndSection) {
    TempDir dir;
    const auto file = dir / "new.ini";
    ASSERT_TRUE(write_key(file, "Pages", "Count", "0"));
    EXPECT_EQ(read_text(file), "[Pages]\nCount=0\n");
}

TEST(IniWrite, FailsInMissingFolderAndLeavesNothing) {
    TempDir dir;
    // The parent folder does not exist and must not be created by the save.
    EXPECT_FALSE(write_key(dir / "no" / "f.ini", "A", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(IniWrite, DeleteSectionAndKey) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "[A]\nk=1\nj=2\n[B]\nk=3\n");
    ASSERT_TRUE(delete_section(file, "a"));
    ASSERT_TRUE(delete_key(file, "B", "K"));
    // Removing a section takes its header and entries along, but removing the last key leaves the
    // header.
    EXPECT_EQ(read_text(file), "[B]\n");
    EXPECT_TRUE(delete_section(file, "missing"));
}

TEST(IniWrite, ReplacesAtomicallyWithoutLeftovers) {
    TempDir dir;
    const auto file = dir / "f.ini";
    write_text(file, "[A]\nk=1\n");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    // Holds the number of hard links, which is 1 for a file with a single name.
    const auto inode_before = std::filesystem::hard_link_count(file);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(write_key(file, "A", "k", std::to_string(i)));
    EXPECT_EQ(read_profile_string(file, "A", "k"), "19");
    EXPECT_EQ(inode_before, 1u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // One entry after twenty saves means that no temporary file stayed behind.
    EXPECT_EQ(entries, 1);
    // A save that replaces the file must carry the permissions over; a newly created file would
    // not have 0640 by itself under a usual umask.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(IniDocument, EntriesAndSectionNames) {
    IniDocument doc;
    doc.set("One", "a", "1");
    doc.set("Two", "b", "\"quoted\"");
    // Goes into the existing "One", whose first spelling is the one reported.
    doc.set("one", "c", "3");
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"One", "Two"}));
    const auto entries = doc.entries("TWO");
    ASSERT_EQ(entries.size(), 1u);
    // The quotes given to set() are removed on reading, just as for text loaded from a file.
    EXPECT_EQ(entries[0].second, "quoted");
    EXPECT_EQ(doc.entries("One").size(), 2u);
}

} // namespace

namespace {

// The bulk operations must give exactly what the one-at-a-time ones give.
struct BulkCase {
    const char* name;
    const char* text;
};

void PrintTo(const BulkCase& c, std::ostream* out) { *out << c.name; }

// These documents hold what a bulk pass could treat differently from single calls: repeated
// sections, entries before a header, a header without a final newline. NumberedKeys adds names
// that only look numbered, such as "File-4", "File4x" and "File03".
const BulkCase bulk_cases[] = {
    {"Empty", ""},
    {"Ordinary", "[Header]\nProfilesCount=2\n[Profile0]\nName=<default>\nTitle=t\n"},
    {"CommentsAndBlanksAfterEntries",
     "; top\n[Profile0]\nName=x\n\n; note\n[profile1]\n  NAME = y  \ngarbage line\n"},
    {"RepeatedSectionsAndKeys", "[A]\nk=1\nk=2\n[B]\n[a]\nk=3\nnew=4\n[Profile1]\nz=1\n"},
    {"EntriesBeforeAnyHeader", "k=0\nName=zero\n[A]\n"},
    {"EmptySectionAtEnd", "[Profile0]"},
    {"NumberedKeys",
     "[Pages]\nCount=6\nFile1=b\nfile0=a\nFILE2=\"c d\"\nFile1=again\nFile03=zero-led\n"
     "File=none\nFile-4=minus\nFile+4=plus\nFile4x=tail\nFile5=  e  \nFile99=far\n"
     "[pages]\nFile3=later section\n"},
};

// Order matters here. "Title" and "title" are one key, so "newer" has to win, and "FRESH" comes
// back to a section that an earlier item may have just created and turns "one" into "uno".
// "Profile1" has no values: the single calls never touch it, so set_many must not create it
// either.
const std::vector<IniDocument::SectionValues> bulk_values = {
    {"profile0", {{"Name", "<default>"}, {"Title", "new"}, {"title", "newer"}, {"Author", "a"}}},
    {"A", {{"k", "9"}, {"extra", "e"}, {"EXTRA", "E"}}},
    {"Fresh", {{"one", "1"}, {"two", "2"}}},
    {"B", {{"b", "1"}}},
    {"FRESH", {{"three", "3"}, {"ONE", "uno"}}},
    {"Profile1", {}},
};

class BulkOperations : public testing::TestWithParam<BulkCase> {
protected:
    // The folder is deleted on return, so the document has to work from memory afterwards.
    IniDocument load() {
        TempDir dir;
        write_text(dir / "f.ini", GetParam().text);
        IniDocument doc;
        doc.load(dir / "f.ini");
        return doc;
    }
};

TEST_P(BulkOperations, SetManyMatchesSetInOrder) {
    IniDocument one_by_one = load();
    for (const auto& section : bulk_values)
        for (const auto& [key, value] : section.values)
            one_by_one.set(section.section, key, value);
    IniDocument bulk = load();
    bulk.set_many(bulk_values);
    // Compares the full text, so line order, spelling and comments must match as well as the
    // values.
    EXPECT_EQ(bulk.text(), one_by_one.text());
}

TEST_P(BulkOperations, RemoveSectionsMatchesRemoveSection) {
    // "a" and "A" name the same section, so the second removal meets what the first left. The bulk
    // call must end with the same text even where a header is repeated.
    const std::vector<std::string> names = {"a", "Profile1", "missing", "A"};
    IniDocument one_by_one = load();
    for (const std::string& name : names)
        one_by_one.remove_section(name);
    IniDocument bulk = load();
    bulk.remove_sections(names);
    EXPECT_EQ(bulk.text(), one_by_one.text());
}

TEST_P(BulkOperations, IndexHoldsWhatGetReads) {
    const IniDocument doc = load();
    const IniDocument::Index index = doc.index();
    for (const std::string& section : doc.section_names()) {
        for (const auto& [key, value] : doc.entries(section)) {
            SCOPED_TRACE(section + "/" + key);
            // The index is keyed by folded names, so look-ups have to fold theirs too. A missing
            // name makes at() throw, which fails the test.
            EXPECT_EQ(index.at(IniDocument::fold_name(section)).at(IniDocument::fold_name(key)),
                      doc.get(section, key));
        }
        // The loop looks up only names the document lists; comparing sizes catches surplus entries
        // in the index.
        EXPECT_EQ(index.at(IniDocument::fold_name(section)).size(), doc.entries(section).size());
    }
    EXPECT_EQ(index.size(), doc.section_names().size());
}

TEST_P(BulkOperations, NumberedKeysAreWhatGetReads) {
    const IniDocument doc = load();
    // With NumberedKeys, 3 gives File0 to File2. For 7 the highest key there is File5, so six
    // values come back, and the gap at 4 reads as empty. For 1000, File99 makes the list 100 long.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{1000}}) {
        const std::vector<std::string> values = doc.numbered("pages", "File", count);
        SCOPED_TRACE(count);
        // Up to the highest key below `count` that is there.
        ASSERT_LE(values.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<std::string> value = doc.get("Pages", "File" + std::to_string(i));
            if (i < values.size()) {
                EXPECT_EQ(values[i], value.value_or("")) << i;
            } else {
                // Beyond the end of the list no key may exist, or the list was cut too short.
                EXPECT_FALSE(value) << i;
            }
        }
        if (!values.empty()) {
            // The last element must belong to a real key: gaps are filled with empty text only
            // below the highest number found.
            EXPECT_TRUE(doc.get("Pages", "File" + std::to_string(values.size() - 1)));
        }
    }
}

TEST_P(BulkOperations, TextReadsWhatTheDocumentReads) {
    const IniDocument doc = load();
    TempDir dir;
    write_text(dir / "f.ini", GetParam().text);
    IniText text;
    ASSERT_TRUE(text.load(dir / "f.ini"));
    // Absent matches only absent; a key with an empty value does not equal a missing one.
    const auto same = [](const std::optional<std::string_view>& got,
                         const std::optional<std::string>& want) {
        return got ? want && *want == *got : !want;
    };
    std::vector<std::string> sections = doc.section_names();
    sections.push_back("missing");
    for (const std::string& section : sections) {
        // Fixed names are tried besides the listed ones, so keys missing from a section are
        // compared too.
        std::vector<std::string> keys = {"k", "Name", "absent", "File0"};
        for (const auto& entry : doc.entries(section))
            keys.push_back(entry.first);
        for (const std::string& key : keys)
            EXPECT_TRUE(same(text.get(section, key), doc.get(section, key)))
                << section << "/" << key;
    }
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{1000}}) {
        const std::vector<std::string> want = doc.numbered("pages", "File", count);
        const std::vector<std::string_view> got = text.numbered("pages", "File", count);
        // The views are copied into strings because the two vectors hold different types.
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), want) << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, BulkOperations, testing::ValuesIn(bulk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
