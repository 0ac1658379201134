/*
 * Checks how typed inputs, recursive inputs and list files become the ordered list of image paths.
 * Most tests build a small tree in a temporary folder, run one operation on a fresh
 * InputCollection that has this folder as its working directory, and compare the resulting list
 * with the expected one, order included. The last test runs on the shared test data instead and
 * compares the search with a separate walk by the standard library.
 */
#include "converter/engine/intake/image_types.hpp"
#include "converter/engine/intake/input_collection.hpp"
#include "file_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

using intake::InputCollection;
using intake_testing::make_tree;
using intake_testing::under;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

TEST(CompletePath, MakesPathsIndependentOfTheWorkingDirectory) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // In "//abs//./a.jpg" a separator that follows another is dropped, then the "." goes together
    // with its separator, which leaves "/abs/a.jpg". A lone "." leaves the working directory with
    // its final separator, which complete_path does not remove.
    const Case cases[] = {
        {"a.jpg", "/home/user/scans/a.jpg"},
        {"./a.jpg", "/home/user/scans/a.jpg"},
        {"photos/./x/", "/home/user/scans/photos/x/"},
        {"photos//x", "/home/user/scans/photos/x"},
        {".", "/home/user/scans/"},
        {"../a.jpg", "/home/user/scans/../a.jpg"}, // ".." is left to the file system (links)
        {"/abs/a.jpg", "/abs/a.jpg"},
        {"//abs//./a.jpg", "/abs/a.jpg"},
        {"*.jpg", "/home/user/scans/*.jpg"},
        {" a.jpg", "/home/user/scans/ a.jpg"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputCollection::complete_path(c.path, "/home/user/scans"), c.expected) << c.path;
}

class InputCollectionTest : public testing::Test {
protected:
    // The awkward names each reach a special branch: "shots.2024" is a folder that seems to have
    // an extension, "me@home" holds the character that starts root options, and "<odd>.jpg" holds
    // pattern characters.
    void SetUp() override {
        make_tree(dir.path(),
                  {"a.jpg", "A2.JPG", "b.JpEg", "notes.txt", "photos/p1.jpg", "photos/p10.jpg",
                   "photos/p2.jpg", "photos/readme.txt", "photos/sub/s1.tif",
                   "photos/sub/deeper/d.bmp", "photos/Z/z.png", "shots.2024/x.png",
                   "shots.2024/in/y.png", "me@home/m.jpg", "<odd>.jpg"});
    }

    // Takes the operation as a member pointer so that one table can drive different methods. Each
    // call gets a new collection, so no case sees the files of an earlier one.
    std::vector<std::string> collect(void (InputCollection::*operation)(std::string_view),
                                     std::string_view path) {
        // Declared before the collection, which keeps a reference to it and must not outlive it.
        std::vector<std::string> files;
        InputCollection collection(files, dir.path().string());
        (collection.*operation)(path);
        return files;
    }

    TempDir dir;
};

TEST_F(InputCollectionTest, EachOperationAppendsItsImageFiles) {
    using Operation = void (InputCollection::*)(std::string_view);
    const Operation input = &InputCollection::add_input_path;
    const Operation recursive = &InputCollection::add_recursive_input;
    struct Case {
        const char* name;
        Operation operation;
        std::string path;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> photos_level = {"photos/p1.jpg", "photos/p2.jpg",
                                                   "photos/p10.jpg"};
    // Depth comes before the next sibling: "sub/deeper" is finished before "Z" starts. "Z" follows
    // "sub" because case is ignored; by bytes it would come first.
    const std::vector<std::string> photos_all = {"photos/p1.jpg",           "photos/p2.jpg",
                                                 "photos/p10.jpg",          "photos/sub/s1.tif",
                                                 "photos/sub/deeper/d.bmp", "photos/Z/z.png"};
    // A plain name is kept without looking at the disk ("ghost.png"), but a pattern yields only
    // what a search finds, so "a|b.jpg" gives nothing. "<odd>.jpg" also counts as a pattern and is
    // found because the name matches itself. "photos/p*" has no image extension and is dropped
    // before any search. In the recursive case "shots.2024" would be taken for a file-name pattern
    // if it were not an existing directory.
    const Case cases[] = {
        {"plain image file", input, "a.jpg", {"a.jpg"}},
        {"capital extension", input, "A2.JPG", {"A2.JPG"}},
        {"mixed-case extension", input, "b.JpEg", {"b.JpEg"}},
        {"missing image file is kept", input, "ghost.png", {"ghost.png"}},
        {"not an image", input, "notes.txt", {}},
        {"no extension", input, "README", {}},
        {"directory: its own images only", input, "photos", photos_level},
        {"directory with trailing separator", input, "photos/", photos_level},
        {"absolute directory", input, dir.path().string() + "/photos", photos_level},
        {"directory with a dot", input, "shots.2024", {"shots.2024/x.png"}},
        {"directory with an at sign", input, "me@home", {"me@home/m.jpg"}},
        {"pattern", input, "photos/p1*.jpg", {"photos/p1.jpg", "photos/p10.jpg"}},
        {"pattern without directory searches here",
         input,
         "*.jpg",
         {"<odd>.jpg", "a.jpg", "A2.JPG"}},
        {"pattern in a folder component", input, "ph*s/p?.jpg", {"photos/p1.jpg", "photos/p2.jpg"}},
        {"pattern with a text extension", input, "photos/*.txt", {}},
        {"pattern without extension", input, "photos/p*", {}},
        {"pattern characters match themselves", input, "<odd>.jpg", {"<odd>.jpg"}},
        {"pipe is a pattern character", input, "a|b.jpg", {}},
        {"recursive: each folder's files first", recursive, "photos", photos_all},
        {"recursive with trailing separator", recursive, "photos/", photos_all},
        {"recursive file pattern", recursive, "photos/*.tif", {"photos/sub/s1.tif"}},
        {"recursive pattern without directory",
         recursive,
         "*.png",
         {"photos/Z/z.png", "shots.2024/x.png", "shots.2024/in/y.png"}},
        {"recursive directory with a dot",
         recursive,
         "shots.2024",
         {"shots.2024/x.png", "shots.2024/in/y.png"}},
        {"recursive missing directory", recursive, "nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(c.operation, c.path), under(dir.path(), c.expected));
    }
}

TEST_F(InputCollectionTest, ListFileEntriesGoInOrderAsPlainInputs) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> expected;
    };
    // The entry of 100004 bytes passes the limit of 4096 and also spans more than one read of
    // 65536 bytes, so the mark for an overlong entry has to last from one read to the next. The
    // NUL case gives its length, 17, because a string built from the literal alone would end at
    // the NUL.
    const Case cases[] = {
        {"every separator, blank lines between",
         "a.jpg;b.JpEg,notes.txt\r\n\r\nphotos\nA2.JPG\r;;,\n",
         {"a.jpg", "b.JpEg", "photos/p1.jpg", "photos/p2.jpg", "photos/p10.jpg", "A2.JPG"}},
        {"leading blank belongs to the path", " a.jpg", {" a.jpg"}},
        {"named twice stands twice",
         "a.jpg\nphotos/*1.jpg\na.jpg",
         {"a.jpg", "photos/p1.jpg", "a.jpg"}},
        {"directories are not searched recursively, lists not read",
         "photos;list.lst",
         {"photos/p1.jpg", "photos/p2.jpg", "photos/p10.jpg"}},
        {"no separator at all", std::string(100000, 'x') + ".jpg", {}},
        {"empty", "", {}},
        {"NUL inside an entry", std::string("a.jpg\0.jpg;b.JpEg", 17), {"b.JpEg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(dir / "list.lst", c.content);
        EXPECT_EQ(collect(&InputCollection::read_list_file, "list.lst"),
                  under(dir.path(), c.expected));
    }
}

// The two lists fail at different points: the folder can be opened but not read, while the missing
// file cannot be opened at all.
TEST_F(InputCollectionTest, UnreadableOrBinaryListFilesAddNoStrayPaths) {
    // A folder or a missing file as the list contributes nothing.
    EXPECT_TRUE(collect(&InputCollection::read_list_file, "photos").empty());
    EXPECT_TRUE(collect(&InputCollection::read_list_file, "missing.lst").empty());

    // Random bytes: whatever entries come out must still be image paths in this folder.
    std::mt19937 random(7);
    // One mebibyte takes at least 16 reads of the 65536-byte buffer, so entries also fall across
    // its edges. The fixed seed gives the same bytes on every run.
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    write_text(dir / "random.bin", bytes);
    for (const std::string& file : collect(&InputCollection::read_list_file, "random.bin")) {
        EXPECT_EQ(file.find_first_of(std::string_view("\0\r\n", 3)), std::string::npos);
        // With the position 0, rfind can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(file.rfind(dir.path().string() + "/", 0), 0u);
    }
}

// Both ways into the list are tried: names found by searching a folder, and a name given directly,
// which has an image extension and no pattern character and so goes to append without a search.
TEST_F(InputCollectionTest, FileNamesWithLineBreaksCannotReachTheJobFile) {
    make_tree(dir.path(), {"lines/ok.jpg", "lines/two\nlines.jpg", "lines/ret\rurn.jpg"});
    EXPECT_EQ(collect(&InputCollection::add_input_path, "lines"),
              under(dir.path(), {"lines/ok.jpg"}));
    EXPECT_TRUE(collect(&InputCollection::add_input_path, "x\ny.jpg").empty());
}

} // namespace

namespace {

TEST(InputCollectionOnTestData, RecursiveSearchFindsEveryImageOnceFilesBeforeSubfolders) {
    const std::filesystem::path root = FOLIONIC_TESTDATA_DIR;
    if (!std::filesystem::is_directory(root))
        GTEST_SKIP() << "shared test data not found at " << root;
    // Made canonical so that both walks start from the same absolute text and their paths can be
    // compared as strings.
    const std::string base = std::filesystem::canonical(root).string();

    std::vector<std::string> files;
    InputCollection collection(files, "/");
    collection.add_recursive_input(base);

    // What an independent walk finds, by extension.
    std::vector<std::string> expected;
    // The iterator does not enter linked folders, whereas the finder follows links, so a linked
    // folder of images in the test data would make the two lists differ.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
        if (entry.is_regular_file() && intake::has_image_extension(entry.path().string()))
            expected.push_back(entry.path().string());
    // A copy is sorted, because the checks further down need `files` in the order the search gave.
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);

    // Each folder's files stand together, and no folder's files follow those of a folder
    // below it.
    std::vector<std::filesystem::path> finished;
    for (std::size_t i = 1; i < files.size(); ++i) {
        const auto before = std::filesystem::path(files[i - 1]).parent_path();
        const auto now = std::filesystem::path(files[i]).parent_path();
        if (before == now)
            continue;
        finished.push_back(before);
        // A folder is finished once the list moves on to another one. For files in p, p/sub and p
        // again, p is already in `finished` when it comes back, and the check fails.
        EXPECT_EQ(std::find(finished.begin(), finished.end(), now), finished.end())
            << files[i] << " is apart from the other files of its folder";
        // Fails when the folder just left lies below the present one, as in going from "p/sub/" to
        // "p/". The added "/" keeps "p/sub2" from counting as a folder below "p/sub".
        EXPECT_NE((before.string() + "/").rfind(now.string() + "/", 0), 0u)
            << files[i] << " comes after " << files[i - 1];
    }
}

} // namespace
