/*
 * Checks the folder search from the text of its root to the paths it reports. The rules that
 * rewrite a root are tried on text alone; the walks run on small trees built in a temporary
 * folder. The finders report through callbacks that run on another thread than the test, so a test
 * starts a finder, waits for its end event and only then reads the collected paths. Expected lists
 * are compared in order, which makes the order of the walk part of what is checked.
 */
#include "converter/engine/intake/file_finder.hpp"
#include "file_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace intake;
using intake_testing::make_tree;
using intake_testing::under;
using testing_support::TempDir;
using namespace std::chrono_literals;

namespace {

// One call of normalise_root: `text` and `read_options` go in, and the other three fields are the
// expected result. `name` becomes part of the test's name.
struct RootCase {
    const char* name;
    const char* text;
    bool read_options;
    const char* root;
    std::vector<std::string> excludes;
    std::vector<std::string> includes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const RootCase& c, std::ostream* out) { *out << c.name; }

class NormaliseRoot : public testing::TestWithParam<RootCase> {};

TEST_P(NormaliseRoot, GivesTheRootToWalk) {
    const RootCase& c = GetParam();
    const RootText text = normalise_root(c.text, c.read_options);
    EXPECT_EQ(text.root, c.root);
    EXPECT_EQ(text.excludes, c.excludes);
    EXPECT_EQ(text.includes, c.includes);
}

const RootCase root_cases[] = {
    {"plain", "photos/*.*", true, "photos/*.*", {}, {}},
    {"double_star_at_end", "photos/**", true, "photos/**/*", {}, {}},
    {"double_star_with_extension", "photos/**.jpg", true, "photos/**/*.jpg", {}, {}},
    {"double_star_inside_a_name", "photos/a**", true, "photos/a*/**/*", {}, {}},
    {"double_star_then_more", "photos/**/x/*.png", true, "photos/**/x/*.png", {}, {}},
    {"double_star_then_final_separator", "photos/**/", true, "photos/**/*/", {}, {}},
    {"three_dots_climb_two", "photos/.../x", true, "photos/../../x", {}, {}},
    {"four_dots_climb_three", "photos/..../x", true, "photos/../../../x", {}, {}},
    {"dots_at_the_end", "photos/...", true, "photos/../..", {}, {}},
    {"two_dots_unchanged", "photos/../x", true, "photos/../x", {}, {}},
    {"dots_starting_a_name_unchanged",
     "photos/...and more.jpg",
     true,
     "photos/...and more.jpg",
     {},
     {}},
    {"backslash_is_a_name_character", "odd\\name/*.jpg", true, "odd\\name/*.jpg", {}, {}},
    {"options",
     "photos/**@-thumbs/@=*.png@=*.jpg",
     true,
     "photos/**/*",
     {"thumbs/"},
     {"*.png", "*.jpg"}},
    {"unknown_option_ends_options", "photos/*.*@-a@x@=b", true, "photos/*.*", {"a"}, {}},
    {"dots_before_options", "photos/...@=*.tif", true, "photos/../..", {}, {"*.tif"}},
    {"at_sign_kept_in_names", "me@home/**", false, "me@home/**/*", {}, {}},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants each of them
// once, so new entries in root_cases must keep to that.
INSTANTIATE_TEST_SUITE_P(Rules, NormaliseRoot, testing::ValuesIn(root_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a collecting search and gives what it found, without the image filter applied by the
// collecting variant (the found paths are reported through a plain list).
class ListingFinder final : public FileFinder {
public:
    // The search has to be stopped here and not in the base class: once this destructor is
    // through, `found` and `done` are gone and a virtual call no longer reaches the overrides
    // below.
    ~ListingFinder() override { stop(); }
    std::vector<std::string> found;
    platform::AutoResetEvent done;
    int done_calls = 0;

protected:
    void on_file_found(const std::string& path) override { found.push_back(path); }
    void on_search_done() override {
        // Counted before the event is set, so a test woken by the event already sees this call in
        // the count.
        ++done_calls;
        done.set();
    }
};

// The tree every walk case searches: files at three depths, mixed case, natural-order
// names, a file without a dot and a folder whose name holds an "@".
class FileFinderWalk : public testing::Test {
protected:
    // The names are chosen to tell orders apart: by bytes "B.JPG" would precede "a.jpg" and
    // "img10.png" would precede "img2.png". "noext" separates "*.*", which needs a dot, from "**",
    // which takes every name.
    void SetUp() override {
        make_tree(dir.path(), {"T/a.jpg", "T/B.JPG", "T/c.txt", "T/img10.png", "T/img2.png",
                               "T/noext", "T/sub/s.jpg", "T/sub/s.png", "T/sub/deep/d.jpg",
                               "T/sub2/t.jpg", "T/sub2/u.png", "T/me@home/m.jpg", "T/empty/"});
    }

    // Runs one search to its end and returns the paths in the order reported. `root` is relative
    // to the temporary folder, whose own path goes through the option reader too, so that path
    // must hold no "@" unless the options are ignored.
    std::vector<std::string> walk(const std::string& root, std::vector<std::string> includes = {},
                                  FileFinder::RootOptions options = FileFinder::RootOptions::read) {
        ListingFinder finder;
        for (const std::string& pattern : includes)
            finder.add_include(pattern);
        EXPECT_TRUE(finder.start(dir.path().string() + "/" + root, options));
        finder.done.wait();
        finder.stop();
        EXPECT_EQ(finder.done_calls, 1);
        return finder.found;
    }

    TempDir dir;
};

TEST_F(FileFinderWalk, ReportsWhatTheRootNames) {
    struct Case {
        const char* name;
        std::string root;
        std::vector<std::string> includes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"files with a dot directly inside",
         "T/*.*",
         {},
         {"T/a.jpg", "T/B.JPG", "T/c.txt", "T/img2.png", "T/img10.png"}},
        {"every depth, each folder's files before its subfolders",
         "T/**",
         {},
         {"T/a.jpg", "T/B.JPG", "T/c.txt", "T/img2.png", "T/img10.png", "T/noext",
          "T/me@home/m.jpg", "T/sub/s.jpg", "T/sub/s.png", "T/sub/deep/d.jpg", "T/sub2/t.jpg",
          "T/sub2/u.png"}},
        {"every depth by extension, case ignored",
         "T/**.JPG",
         {},
         {"T/a.jpg", "T/B.JPG", "T/me@home/m.jpg", "T/sub/s.jpg", "T/sub/deep/d.jpg",
          "T/sub2/t.jpg"}},
        {"include patterns, case ignored",
         "T/**",
         {"*.jpg"},
         {"T/a.jpg", "T/B.JPG", "T/me@home/m.jpg", "T/sub/s.jpg", "T/sub/deep/d.jpg",
          "T/sub2/t.jpg"}},
        {"one level down", "T/*/*.png", {}, {"T/sub/s.png", "T/sub2/u.png"}},
        {"wildcard in a folder component", "T/su?2/*.*", {}, {"T/sub2/t.jpg", "T/sub2/u.png"}},
        {"double star before a named folder", "T/**/deep/*.jpg", {}, {"T/sub/deep/d.jpg"}},
        {"three dots climb two levels",
         "T/sub/deep/.../*.jpg",
         {},
         {"T/sub/deep/../../a.jpg", "T/sub/deep/../../B.JPG"}},
        {"four dots climb three levels",
         "T/sub/deep/..../T/sub2/*.png",
         {},
         {"T/sub/deep/../../../T/sub2/u.png"}},
        {"no wildcard: reported whether it exists or not", "T/missing.jpg", {}, {"T/missing.jpg"}},
        {"options replace the include list",
         "T/**@-sub/@=*.png",
         {"*.jpg"},
         {"T/img2.png", "T/img10.png", "T/sub2/u.png"}},
        {"an empty folder and a missing one give nothing", "T/empty/*.*", {}, {}},
        {"missing folder", "T/nothing/**", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.root, c.includes), under(dir.path(), c.expected));
    }
}

// After the "@" comes "h", which is neither "-" nor "=", so reading the options ends there without
// adding a pattern; the wildcards are cut off along with the rest of the text.
TEST_F(FileFinderWalk, AtSignIsPartOfTheNameWhenOptionsAreIgnored) {
    EXPECT_EQ(walk("T/me@home/*.*", {}, FileFinder::RootOptions::ignore),
              under(dir.path(), {"T/me@home/m.jpg"}));
    // Read as options, the same text leaves "T/me", which has no wildcard and is reported
    // as it stands.
    EXPECT_EQ(walk("T/me@home/*.*"), under(dir.path(), {"T/me"}));
}

TEST_F(FileFinderWalk, OptionsResetThePatternLists) {
    ListingFinder finder;
    finder.add_include("*.jpg");
    finder.add_include("*.jpg"); // already there: no second entry
    finder.add_exclude("x");
    EXPECT_EQ(finder.include_patterns(), std::vector<std::string>{"*.jpg"});
    ASSERT_TRUE(finder.start(dir.path().string() + "/T/**@-thumbs/@=*.png@=*.png"));
    finder.done.wait();
    finder.stop();
    EXPECT_EQ(finder.include_patterns(), std::vector<std::string>{"*.png"});
    // The "x" added before the start is gone, while "./" and "../", which the test never adds,
    // stand ahead of the pattern from the root text.
    EXPECT_EQ(finder.exclude_patterns(), (std::vector<std::string>{"./", "../", "thumbs/"}));
}

// Relative link targets are resolved from the folder holding the link, so "in/back" and "self"
// both lead to L and are refused as loops. "alias" and "in" are the same folder reached by two
// routes, one after the other, so b.jpg is reported twice. A file link is reported even when its
// target is missing.
TEST(FileFinderLinks, LinkLoopsEndAndOtherLinksAreFollowed) {
    TempDir dir;
    make_tree(dir.path(), {"L/a.jpg", "L/in/b.jpg"});
    const auto root = dir.path() / "L";
    std::filesystem::create_directory_symlink("..", root / "in" / "back");
    std::filesystem::create_directory_symlink(".", root / "self");
    std::filesystem::create_directory_symlink("in", root / "alias");
    std::filesystem::create_directory_symlink(dir.path(), root / "up");
    std::filesystem::create_symlink("nowhere", root / "dangling.jpg");

    ListingFinder finder;
    ASSERT_TRUE(finder.start(root.string() + "/**"));
    finder.done.wait();
    // "up" leads to the folder holding L: L itself is being walked and is not entered again.
    EXPECT_EQ(finder.found, under(root, {"a.jpg", "dangling.jpg", "alias/b.jpg", "in/b.jpg"}));
}

TEST(FileFinderLinks, UnreadableFolderContributesNothing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    make_tree(dir.path(), {"R/a.jpg", "R/locked/b.jpg", "R/open/c.jpg"});
    ASSERT_EQ(::chmod((dir.path() / "R" / "locked").c_str(), 0), 0);
    ListingFinder finder;
    ASSERT_TRUE(finder.start(dir.path().string() + "/R/**"));
    // The folder's mode is put back only after this wait; done earlier, the walk could still read
    // the folder and report b.jpg.
    finder.done.wait();
    ::chmod((dir.path() / "R" / "locked").c_str(), 0755);
    EXPECT_EQ(finder.found, under(dir.path(), {"R/a.jpg", "R/open/c.jpg"}));
}

// Holds the walk at its first file until the test has asked it to stop.
class HeldFinder final : public FileFinder {
public:
    ~HeldFinder() override { stop(); }
    std::vector<std::string> found;
    // The handshake runs in this order: the walk sets `first_found` and blocks on `release`, the
    // test makes its stop request and sets `release`, and the walk ends by setting `done`.
    platform::AutoResetEvent first_found, release, done;

protected:
    void on_file_found(const std::string& path) override {
        found.push_back(path);
        // Only the first file holds the walk. The test sets `release` once, so waiting again at
        // the second file would block for good.
        if (found.size() == 1) {
            first_found.set();
            release.wait();
        }
    }
    void on_search_done() override { done.set(); }
};

TEST(FileFinderStop, StopRequestEndsTheWalkBeforeTheNextFolder) {
    TempDir dir;
    make_tree(dir.path(), {"S/a.jpg", "S/b.jpg", "S/one/c.jpg", "S/two/d.jpg"});
    HeldFinder finder;
    ASSERT_TRUE(finder.start(dir.path().string() + "/S/**"));
    finder.first_found.wait();
    // Asked while the walk is still held inside its first callback, so the request is certain to
    // be in place before the walk could reach the folder "one". Releasing first would leave that
    // to chance.
    finder.request_stop();
    finder.release.set();
    finder.done.wait();
    finder.stop();
    // The listing in progress finishes; no subfolder is entered.
    EXPECT_EQ(finder.found, under(dir.path(), {"S/a.jpg", "S/b.jpg"}));
}

TEST(CollectingFileFinder, KeepsImageFilesWithSingleSeparators) {
    TempDir dir;
    make_tree(dir.path(), {"C/a.JPEG", "C/b.txt", "C/c.tiff", "C/d.Emf", "C/e.bmp.bak"});
    CollectingFileFinder finder;
    ASSERT_TRUE(finder.start(dir.path().string() + "//C//*.*"));
    finder.done_event.wait();
    // The doubled separators of the root are gone from the paths. Only the last extension counts,
    // so "e.bmp.bak" is dropped, and "a.JPEG" shows that case does not matter.
    EXPECT_EQ(finder.found_files, under(dir.path(), {"C/a.JPEG", "C/c.tiff", "C/d.Emf"}));
}

// Neither path needs to exist: a root without a wildcard is reported as it stands, and the
// extension filter alone decides. The end event comes even when nothing is kept.
TEST(CollectingFileFinder, RootWithoutWildcardIsKeptOnlyWithAnImageExtension) {
    for (const auto& [root, kept] :
         {std::pair{"/nowhere/x.png", true}, std::pair{"/nowhere/x.pdf", false}}) {
        CollectingFileFinder finder;
        ASSERT_TRUE(finder.start(root));
        finder.done_event.wait();
        EXPECT_EQ(finder.found_files.size(), kept ? 1u : 0u) << root;
    }
}

// Reads the window's queue as a front end would: each UM_ADD_FILE carries one path in `lparam`,
// and a single UM_SEARCH_DONE with both parameters zero closes the series.
TEST(PostingFileFinder, PostsEveryFileThenTheEnd) {
    TempDir dir;
    make_tree(dir.path(), {"P/a.jpg", "P/notes.txt", "P/sub/b.png"});
    platform::MessageQueue window;
    PostingFileFinder finder(window.handle());
    ASSERT_TRUE(finder.start(dir.path().string() + "//P/**"));
    std::vector<std::string> paths;
    // The wait only guards against a finder that never ends; it judges no speed.
    while (auto message = window.next(60s)) {
        if (message->id == UM_SEARCH_DONE) {
            EXPECT_EQ(message->wparam, 0u);
            EXPECT_EQ(message->lparam, 0);
            break;
        }
        ASSERT_EQ(message->id, UM_ADD_FILE);
        EXPECT_EQ(message->wparam, 0u);
        paths.push_back(take_posted_path(message->lparam));
    }
    finder.stop();
    // Looked at only after the finder has been stopped, so that a message posted behind the end
    // message would be found here.
    EXPECT_FALSE(window.try_next()) << "nothing after the end";
    // No extension filter here: the window decides.
    EXPECT_EQ(paths, under(dir.path(), {"P/a.jpg", "P/notes.txt", "P/sub/b.png"}));
}

TEST(PostingFileFinder, RefusedPostFreesItsText) {
    TempDir dir;
    make_tree(dir.path(), {"P/a.jpg"});
    platform::MessageQueue window;
    // Set before the search starts, so the very first post, the one for a.jpg, is already refused
    // and the queue stays empty.
    window.set_accepting(false);
    PostingFileFinder finder(window.handle());
    ASSERT_TRUE(finder.start(dir.path().string() + "/P/*.*"));
    finder.stop();
    EXPECT_FALSE(window.try_next());
}

} // namespace
