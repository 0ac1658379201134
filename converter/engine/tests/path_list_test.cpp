/*
 * Checks that a PathList gives back the same paths in the same order, whether they were pushed one
 * at a time, passed as a vector, or named as views into a text that is handed over whole. One
 * table of path sets feeds both parameterised tests, so pushed paths and pieces of a text face the
 * same inputs. The plain tests at the end cover a very short text, a piece from a foreign text,
 * and equality.
 */
#include "converter/engine/path_list.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct PathsCase {
    const char* name;
    std::vector<std::string> paths;
};

// The letters run from a to z and start again, so index 27 holds 'b'. A path read back from a
// shifted start would differ, which a run of one letter would hide.
std::string of_length(std::size_t length) {
    std::string path(length, 'a');
    for (std::size_t i = 0; i < length; ++i)
        path[i] = static_cast<char>('a' + i % 26);
    return path;
}

// Every path comes back as it went in, in order: short and long ones, an empty path, one
// holding a NUL or bytes with the high bit set.
class PathListCases : public ::testing::TestWithParam<PathsCase> {};

TEST_P(PathListCases, GivesBackEachPathInOrder) {
    const std::vector<std::string>& paths = GetParam().paths;
    PathList list;
    for (const std::string& path : paths)
        list.push_back(path);
    EXPECT_EQ(list.size(), paths.size());
    EXPECT_EQ(list.empty(), paths.empty());
    std::vector<std::string> back;
    for (const std::string_view path : list)
        back.emplace_back(path);
    EXPECT_EQ(back, paths);
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(list[i], paths[i]) << i;
    EXPECT_EQ(list, PathList(paths));
}

// The same paths taken as pieces of the text they were read from, a text held in a block of
// its own or within the string (a short one).
TEST_P(PathListCases, TakesPiecesOfATextOver) {
    const std::vector<std::string>& paths = GetParam().paths;
    std::string text = "[Pages]\n";
    std::vector<std::size_t> starts;
    for (const std::string& path : paths) {
        text += "File=";
        // Offsets are kept, not views, because a later append may move the text to a new block.
        // The first start is 13: 8 characters of heading and 5 of "File=".
        starts.push_back(text.size());
        text += path;
        text += '\n';
    }
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < paths.size(); ++i)
        pieces.push_back(std::string_view(text).substr(starts[i], paths[i].size()));
    const PathList list = PathList::of_pieces(std::move(text), pieces);
    std::vector<std::string> back;
    for (const std::string_view path : list)
        back.emplace_back(path);
    EXPECT_EQ(back, paths);
}

// The lengths sit on both sides of 2^7 and 2^14, and the final "x" shows that the path after a
// long one is still found.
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

TEST(PathList, PiecesOfAShortText) {
    std::string text = "a\nbc";
    const std::string_view view = text;
    const PathList list = PathList::of_pieces(std::move(text), {view.substr(0, 1), view.substr(2)});
    EXPECT_EQ(list, PathList({"a", "bc"}));
}

TEST(PathList, RefusesAPieceOutsideItsText) {
    const std::string other = "elsewhere";
    EXPECT_THROW(PathList::of_pieces(std::string("inside"), {std::string_view(other)}),
                 std::invalid_argument);
}

TEST(PathList, ComparesByItsPaths) {
    EXPECT_EQ(PathList({"a", "b"}), PathList(std::vector<std::string>{"a", "b"}));
    // Both lists hold the same characters in a row, so the boundaries between paths must count
    // too.
    EXPECT_FALSE(PathList({"a", "b"}) == PathList({"ab"}));
    EXPECT_FALSE(PathList({"a", ""}) == PathList({"a"}));
}

} // namespace
