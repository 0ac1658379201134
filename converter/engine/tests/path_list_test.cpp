#include "converter/engine/path_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct PathsCase {
    const char* name;
    std::vector<std::string> paths;
};

std::string of_length(std::size_t length) {
    std::string path(length, 'a');
    for (std::size_t i = 0; i < length; ++i)
        path[i] = static_cast<char>('a' + i % 26);
    return path;
}

// Every path comes back as it went in, in order, whatever its length: the lengths around
// each width of the packed length (127/128 characters, 16383/16384), an empty path, one
// holding a NUL or bytes with the high bit set.
class PathListCases : public ::testing::TestWithParam<PathsCase> {};

TEST_P(PathListCases, GivesBackEachPathInOrder) {
    const std::vector<std::string>& paths = GetParam().paths;
    PathList list;
    std::size_t room = 0;
    for (const std::string& path : paths)
        room += PathList::room_for(path);
    list.reserve(room);
    for (const std::string& path : paths)
        list.push_back(path);
    EXPECT_EQ(list.size(), paths.size());
    EXPECT_EQ(list.empty(), paths.empty());
    std::vector<std::string> back;
    for (const std::string_view path : list)
        back.emplace_back(path);
    EXPECT_EQ(back, paths);
    EXPECT_EQ(list, PathList(paths));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathListCases,
    ::testing::Values(
        PathsCase{"none", {}}, PathsCase{"one", {"/data/a.jpg"}},
        PathsCase{"many", {"/data/a.jpg", "b.png", "/c/d/e.tif", "/data/a.jpg"}},
        PathsCase{"empty_path", {"a.jpg", "", "b.jpg"}},
        PathsCase{"nul_and_high_bytes", {std::string("a\0b.jpg", 7), "\xC3\xA9t\xC3\xA9.png"}},
        PathsCase{"length_widths",
                  {of_length(127), of_length(128), of_length(16383), of_length(16384), "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathList, ComparesByItsPaths) {
    EXPECT_EQ(PathList({"a", "b"}), PathList(std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(PathList({"a", "b"}) == PathList({"ab"}));
    EXPECT_FALSE(PathList({"a", ""}) == PathList({"a"}));
}

} // namespace
