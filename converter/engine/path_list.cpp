/*
 * Builds and compares lists of paths kept as one text plus a start and length for each path.
 * Adding a path appends its characters and notes where they begin, while `of_pieces` adopts a
 * ready text and turns views into offsets. Both refuse a text too long for 32-bit offsets.
 */
#include "converter/engine/path_list.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::size_t most_text = std::numeric_limits<std::uint32_t>::max();

} // namespace

PathList::PathList(std::initializer_list<std::string_view> paths) {
    for (const std::string_view path : paths)
        push_back(path);
}

PathList::PathList(const std::vector<std::string>& paths) {
    std::size_t bytes = 0;
    for (const std::string& path : paths)
        bytes += path.size();
    text_.reserve(bytes);
    pieces_.reserve(paths.size());
    for (const std::string& path : paths)
        push_back(path);
}

PathList PathList::of_pieces(std::string&& text, const std::vector<std::string_view>& pieces) {
    if (text.size() > most_text)
        throw std::length_error("a list of paths beyond 4 GiB");
    PathList list;
    list.pieces_.reserve(pieces.size());
    // Where each piece lies is taken while the text is still where the views point.
    const std::less_equal<const char*> not_after;
    // `std::less_equal` gives pointers a total order, so the range test below stays meaningful
    // even for a view into some other text.
    for (const std::string_view piece : pieces) {
        // An empty view may hold a null pointer or point anywhere, so it skips the range test.
        if (piece.empty()) {
            list.pieces_.push_back({0, 0});
            continue;
        }
        const char* const begin = text.data();
        if (!not_after(begin, piece.data()) ||
            !not_after(piece.data() + piece.size(), begin + text.size()))
            throw std::invalid_argument("a path outside the text of the list");
        list.pieces_.push_back({static_cast<std::uint32_t>(piece.data() - begin),
                                static_cast<std::uint32_t>(piece.size())});
    }
    // Moved only after the offsets are taken: a short string lives inside its object and changes
    // address when moved.
    list.text_ = std::move(text);
    return list;
}

void PathList::push_back(std::string_view path) {
    if (path.size() > most_text - text_.size())
        throw std::length_error("a list of paths beyond 4 GiB");
    // The start is the text's length before the append: "ab" then "cde" gives {0, 2} and {2, 3}.
    pieces_.push_back(
        {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(path.size())});
    text_ += path;
}

bool operator==(const PathList& a, const PathList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace engine
