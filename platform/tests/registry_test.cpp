/*
 * Checks where the registry store looks for its files, that values survive being written and
 * opened again, how keys form a tree, and what is still read from a damaged file. The path tests
 * change XDG variables and put them back afterwards. The other tests open stores on files inside a
 * TempDir, so they leave the user's own registry alone.
 */
#include "platform/registry.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace platform;
using testing_support::TempDir;

TEST(Registry, DefaultPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. After that, the
    // pointer serves only to tell whether the variable was set, so that an unset one is removed
    // again and not left empty.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere", 1);
    EXPECT_EQ(RegistryStore::default_path(), "/somewhere/brindlewick/registry");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

struct SystemPathsCase {
    const char* name;
    std::optional<const char*> config_dirs;
    std::vector<const char*> want;
};

// The list is split at colons and only absolute entries count, in their order: "/a::rel:/b/" holds
// "/a", "", "rel" and "/b/", of which the first and last remain. With no usable entry, "/etc/xdg"
// takes over.
const SystemPathsCase system_paths_cases[] = {
    {"Unset", std::nullopt, {"/etc/xdg/brindlewick/registry"}},
    {"Empty", "", {"/etc/xdg/brindlewick/registry"}},
    {"OnlyRelative", "etc:./x", {"/etc/xdg/brindlewick/registry"}},
    {"InOrderSkippingEmptyAndRelative",
     "/a::rel:/b/",
     {"/a/brindlewick/registry", "/b/brindlewick/registry"}},
};

class RegistrySystemPaths : public testing::TestWithParam<SystemPathsCase> {};

TEST_P(RegistrySystemPaths, FollowXdgConfigDirs) {
    const SystemPathsCase& c = GetParam();
    const testing_support::ScopedEnv dirs("XDG_CONFIG_DIRS",
                                          c.config_dirs ? std::optional<std::string>(*c.config_dirs)
                                                        : std::nullopt);
    std::vector<std::filesystem::path> want(c.want.begin(), c.want.end());
    // Both sides are normalised so that a doubled slash, as "/b/" may leave behind, makes no
    // difference.
    for (auto& path : want)
        path = path.lexically_normal();
    std::vector<std::filesystem::path> got = RegistryStore::system_paths();
    for (auto& path : got)
        path = path.lexically_normal();
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrySystemPaths, testing::ValuesIn(system_paths_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, ValuesRoundTripWithAnyBytes) {
    TempDir dir;
    RegistryStore store(dir / "cfg" / "registry");
    // The zero byte is appended as a single character, because a string literal converted to
    // std::string would end at it and lose "after".
    const std::string odd = std::string("quote\" back\\slash\nnew\ttab \x01 end ") + '\0' + "after";
    ASSERT_TRUE(store.set_string("Software\\Brindlewick\\Folionic", "Odd", odd));
    ASSERT_TRUE(store.set_dword("Software\\Brindlewick\\Folionic", "Mode", 0xFFFFFFFFu));
    ASSERT_TRUE(store.set_string("Software\\Brindlewick\\Folionic", "", "default"));

    // The first store is still alive here, so its values must have reached the file when they were
    // set, not at its destruction. The lookups also change the case of keys and names.
    RegistryStore again(dir / "cfg" / "registry");
    EXPECT_EQ(again.get_string("software\\BRINDLEWICK\\folionic", "odd"), odd);
    EXPECT_EQ(again.get_dword("Software\\Brindlewick\\Folionic", "MODE"), 0xFFFFFFFFu);
    EXPECT_EQ(again.get_string("Software\\Brindlewick\\Folionic", ""), "default");
    // A value of the other type is not returned.
    EXPECT_EQ(again.get_dword("Software\\Brindlewick\\Folionic", "Odd"), std::nullopt);
    EXPECT_EQ(again.get_string("Software\\Brindlewick\\Folionic", "Missing"), std::nullopt);
}

TEST(Registry, KeysTreeAndDeletion) {
    TempDir dir;
    RegistryStore store(dir / "registry");
    ASSERT_TRUE(store.set_string("Software\\Classes\\Tallowray\\CLSID", "", "{X}"));
    ASSERT_TRUE(store.create_key("Software\\Classes\\Tallowray.1"));
    EXPECT_TRUE(store.key_exists("Software\\Classes"));
    // Only direct children are listed: CLSID, one level further down, is not among them.
    EXPECT_EQ(store.subkeys("Software\\Classes"),
              (std::vector<std::string>{"Tallowray", "Tallowray.1"}));
    ASSERT_TRUE(store.delete_key("software\\classes\\tallowray"));
    EXPECT_FALSE(store.key_exists("Software\\Classes\\Tallowray\\CLSID"));
    // Deletion goes by whole key names and takes the subkeys along; a sibling that merely begins
    // with the same text stays.
    EXPECT_TRUE(store.key_exists("Software\\Classes\\Tallowray.1"));
    // Deleting a key that is not there counts as success, as does deleting a missing value below.
    EXPECT_TRUE(store.delete_key("Software\\Nothing"));
    ASSERT_TRUE(store.delete_value("Software\\Classes\\Tallowray.1", "none"));
}

TEST(Registry, DamagedFileReadsWhatItCan) {
    TempDir dir;
    testing_support::write_text(dir / "registry",
                                "garbage\n[K]\n\"a\"=sz:\"ok\"\n\"b\"=sz:\"unterminated\n"
                                "\"c\"=dword:zz\n\"d\"=other\n\"e\"=dword:1ffffffff\n"
                                "\"f\"=dword:0000002A;\n\x01\x02");
    RegistryStore store(dir / "registry");
    EXPECT_EQ(store.get_string("K", "a"), "ok");
    // A string without its closing quote is dropped entirely, whereas a dword without any hex
    // digit, like "zz", still reads as 0.
    EXPECT_EQ(store.get_string("K", "b"), std::nullopt);
    EXPECT_EQ(store.get_dword("K", "c"), 0u);
    EXPECT_EQ(store.get_dword("K", "e"), 0xFFFFFFFFu); // too large: saturates
    EXPECT_EQ(store.get_dword("K", "f"), 0x2Au);       // digits in either case, then anything
}
