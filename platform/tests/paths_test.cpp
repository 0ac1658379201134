/*
 * Checks the platform's path helpers: splitting a path into parts that join back to the same text,
 * the existence queries, folder creation and the program's own folder. Splitting works on text
 * alone, while the tests that make folders do so inside a TempDir that removes them again. The
 * directory part keeps its closing slash, which is why plain concatenation rebuilds the path.
 */
#include "platform/paths.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;

namespace {

struct SplitCase {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
};

// The last dot after the last slash starts the extension: "book.tar.gz" gives "book.tar" and
// ".gz", and the dot in "/my.docs/" does not count. A leading dot does count, so ".hidden" has an
// empty name.
const SplitCase split_cases[] = {
    {"/out/book.pdf", "/out/", "book", ".pdf"},
    {"/out/book", "/out/", "book", ""},
    {"/my.docs/new/book", "/my.docs/new/", "book", ""},
    {"book.tar.gz", "", "book.tar", ".gz"},
    {"/scans/", "/scans/", "", ""},
    {".hidden", "", "", ".hidden"},
    {"", "", "", ""},
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, PartsJoinBack) {
    const SplitCase& c = GetParam();
    const PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.drive, "");
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
    EXPECT_EQ(parts.drive + parts.directory + parts.name + parts.extension, c.path);
}

INSTANTIATE_TEST_SUITE_P(Paths, Split, testing::ValuesIn(split_cases));

TEST(Paths, LongPathIsNeverCut) {
    const std::string dir = "/" + std::string(400, 'd') + "/";
    const PathParts parts = split_path(dir + std::string(300, 'n') + ".png");
    EXPECT_EQ(parts.directory, dir);
    EXPECT_EQ(parts.name.size(), 300u);
}

TEST(Paths, DirectoryExistsRules) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    testing_support::write_text(dir / "file", "x");
    EXPECT_TRUE(directory_exists((dir / "sub").string()));
    // The same existing folder is refused once a slash follows it, so callers must pass the path
    // without one.
    EXPECT_FALSE(directory_exists((dir / "sub").string() + "/"));
    EXPECT_FALSE(directory_exists((dir / "file").string()));
    EXPECT_FALSE(directory_exists((dir / "none").string()));
    EXPECT_TRUE(path_exists((dir / "file").string()));
}

TEST(Paths, CreateDirectoriesMakesLastOnlyWithTrailingSlash) {
    TempDir dir;
    create_directories((dir / "a/b/c").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/c"));
    create_directories((dir / "x/y").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));
    // Neither path names a folder to make; the calls only have to return without throwing.
    create_directories("");
    create_directories("/");
}

TEST(Paths, ProgramDirectoryEndsWithSlash) {
    const std::string dir = program_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(program_path().substr(0, dir.size()), dir);
}

} // namespace
