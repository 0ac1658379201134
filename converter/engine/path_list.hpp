#pragma once

#include "converter/engine/index_iterator.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The paths of a job in order, as pieces of one text: the text they were read from (a job
// file, taken over whole) or one made of the paths added. Each path costs its characters and
// eight bytes. Any path, empty or holding a NUL, is kept as it is.
class PathList {
public:
    PathList() = default;
    PathList(std::initializer_list<std::string_view> paths);
    PathList(const std::vector<std::string>& paths); // NOLINT: a vector is taken where a list is

    // The paths `pieces`, each a view into `text`, in that order; the list keeps `text`.
    // Throws std::length_error for a text beyond 4 GiB, std::invalid_argument for a piece
    // outside the text.
    static PathList of_pieces(std::string&& text, const std::vector<std::string_view>& pieces);

    // Adds a path at the end. Throws std::length_error once the text would pass 4 GiB.
    void push_back(std::string_view path);

    std::size_t size() const noexcept { return pieces_.size(); }
    bool empty() const noexcept { return pieces_.empty(); }
    std::string_view operator[](std::size_t index) const noexcept {
        return {text_.data() + pieces_[index].start, pieces_[index].length};
    }

    using const_iterator = IndexIterator<PathList, std::string_view>;
    using iterator = const_iterator;

    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // The same paths in the same order.
    friend bool operator==(const PathList& a, const PathList& b) noexcept;

private:
    struct Piece {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };

    std::string text_;
    std::vector<Piece> pieces_;
};

} // namespace engine
