/*
 * Checks how the folders for programs, helpers, data, configuration and state are derived from the
 * running program's folder, and how private folders are made. Each layout case builds a small tree
 * in a TempDir, sets the environment through ScopedEnv, and only then calls program_folders, since
 * both the tree and the variables decide the result. Two further tests cover what the table cannot
 * express: a program folder without write permission, and the modes of newly made folders.
 */
#include "platform/program_folders.hpp"

#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::program_folders;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

// A tree under a temporary folder: "<root>/" stands for its path in the expectations.
struct LayoutCase {
    const char* name;
    std::vector<const char*> files; // made before the call; a trailing "/" makes a folder
    const char* program_directory;  // the running program's folder
    // An empty optional removes the variable, while "" sets it to an empty text, so a case can
    // tell the two apart.
    std::optional<const char*> config_home, state_home, home;
    bool portable;
    const char* programs;
    const char* helpers;
    const char* data;
    const char* config;
    const char* state;
};

// A regular file PdfPrinter.ini beside the programs makes a layout portable: config and state are
// then the programs' folder, whatever the XDG variables say. Otherwise both are "folionic/" below
// the XDG base folder, or below ".config" and ".local/state" in HOME when the variable is unset,
// empty or relative. An installed helper in "lib/folionic/" must be traced back to the "bin/"
// beside "lib/", and results end in a slash even when the input "build/bin" does not.
const LayoutCase layout_cases[] = {
    {"BuildTreeWithStoreIsPortable",
     {"build/bin/PdfPrinter.ini"},
     "build/bin/",
     "/cfg",
     "/st",
     "/home/u",
     true,
     "build/bin/",
     "build/bin/",
     "build/bin/",
     "build/bin/",
     "build/bin/"},
    {"BuildTreeWithoutStoreUsesTheUserFolders",
     {"build/bin/"},
     "build/bin",
     "/cfg",
     "/st",
     "/home/u",
     false,
     "build/bin/",
     "build/bin/",
     "build/bin/",
     "/cfg/folionic/",
     "/st/folionic/"},
    {"StoreThatIsAFolderDoesNotCount",
     {"build/bin/PdfPrinter.ini/"},
     "build/bin/",
     "/cfg",
     "/st",
     "/home/u",
     false,
     "build/bin/",
     "build/bin/",
     "build/bin/",
     "/cfg/folionic/",
     "/st/folionic/"},
    {"InstalledProgram",
     {"usr/bin/", "usr/share/folionic/", "usr/lib/folionic/"},
     "usr/bin/",
     std::nullopt,
     std::nullopt,
     "/home/u",
     false,
     "usr/bin/",
     "usr/lib/folionic/",
     "usr/share/folionic/",
     "/home/u/.config/folionic/",
     "/home/u/.local/state/folionic/"},
    {"InstalledHelperFindsTheSameFolders",
     {"usr/bin/", "usr/share/folionic/", "usr/lib/folionic/"},
     "usr/lib/folionic/",
     std::nullopt,
     std::nullopt,
     "/home/u",
     false,
     "usr/bin/",
     "usr/lib/folionic/",
     "usr/share/folionic/",
     "/home/u/.config/folionic/",
     "/home/u/.local/state/folionic/"},
    {"InstalledTreeWithStoreBesideTheProgramsIsPortable",
     {"opt/bin/PdfPrinter.ini", "opt/share/folionic/", "opt/lib/folionic/"},
     "opt/lib/folionic/",
     "/cfg",
     "/st",
     "/home/u",
     true,
     "opt/bin/",
     "opt/lib/folionic/",
     "opt/share/folionic/",
     "opt/bin/",
     "opt/bin/"},
    {"BinWithoutSharedDataIsABuildTree",
     {"x/bin/"},
     "x/bin/",
     "/cfg",
     "/st",
     "/home/u",
     false,
     "x/bin/",
     "x/bin/",
     "x/bin/",
     "/cfg/folionic/",
     "/st/folionic/"},
    {"RelativeBaseFoldersAreIgnored",
     {"build/bin/"},
     "build/bin/",
     "cfg",
     "",
     "/home/u",
     false,
     "build/bin/",
     "build/bin/",
     "build/bin/",
     "/home/u/.config/folionic/",
     "/home/u/.local/state/folionic/"},
};

class ProgramFoldersLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ProgramFoldersLayout, FindsPartsAndState) {
    const LayoutCase& c = GetParam();
    TempDir root;
    for (const std::string file : c.files) {
        if (file.back() == '/') {
            fs::create_directories(root / file);
        } else {
            // Opening a file for writing does not create its folders, so they have to be there
            // first.
            fs::create_directories((root / file).parent_path());
            write_text(root / file, "");
        }
    }
    // These three objects must live until the end of the test: each one restores its variable when
    // destroyed.
    const ScopedEnv config("XDG_CONFIG_HOME", c.config_home
                                                  ? std::optional<std::string>(*c.config_home)
                                                  : std::nullopt);
    const ScopedEnv state("XDG_STATE_HOME",
                          c.state_home ? std::optional<std::string>(*c.state_home) : std::nullopt);
    const ScopedEnv home("HOME", c.home ? std::optional<std::string>(*c.home) : std::nullopt);

    const std::string base = root.path().string() + "/";
    // Expectations starting with "/" are compared as they stand, such as "/cfg/folionic/"; others
    // get the temporary root in front, so "x/bin/" becomes "<root>/x/bin/". An expectation must
    // not be empty, because front() needs a character.
    const auto expected = [&](std::string_view folder) {
        return folder.front() == '/' ? std::string(folder) : base + std::string(folder);
    };
    const platform::ProgramFolders folders = program_folders(base + c.program_directory);
    EXPECT_EQ(folders.portable, c.portable);
    EXPECT_EQ(folders.programs, expected(c.programs));
    EXPECT_EQ(folders.helpers, expected(c.helpers));
    EXPECT_EQ(folders.data, expected(c.data));
    EXPECT_EQ(folders.config, expected(c.config));
    EXPECT_EQ(folders.state, expected(c.state));
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, ProgramFoldersLayout, testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFolders, ReadOnlyProgramFolderIsNeverPortable) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into every folder; the installed-package check covers this";
    TempDir root;
    fs::create_directories(root / "bin");
    write_text(root / "bin" / "PdfPrinter.ini", "");
    // Permission is taken away only after the ini file is written; the file then exists, and the
    // missing write permission alone must rule out portable mode.
    fs::permissions(root / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    const ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    const auto folders = program_folders((root / "bin").string() + "/");
    // Restored before the checks, since deleting the ini file needs write permission on its folder
    // and TempDir repairs only the root's own permissions.
    fs::permissions(root / "bin", fs::perms::owner_all);
    EXPECT_FALSE(folders.portable);
    EXPECT_EQ(folders.config, "/cfg/folionic/");
}

TEST(ProgramFolders, PrivateFoldersAreMadeForTheOwnerOnly) {
    TempDir root;
    const fs::path folder = root / "state" / "deep" / "folionic";
    ASSERT_TRUE(platform::make_private_folder(folder.string() + "/"));
    // All three levels were missing, so each one has to be made with mode 0700, not just the last.
    for (const fs::path& made : {root / "state", root / "state" / "deep", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // An existing folder keeps its mode; a file in the way is no folder.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Called without the closing slash this time; the group permission that survives shows that
    // the mode was not reset to 0700.
    EXPECT_TRUE(platform::make_private_folder(folder.string()));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::group_read, fs::perms::group_read);
    write_text(root / "file", "");
    EXPECT_FALSE(platform::make_private_folder((root / "file").string()));
    EXPECT_FALSE(platform::make_private_folder(""));
}

} // namespace
