#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The paths of a job in order, packed into one block: each path takes its length (one byte
// below 128 characters) and its characters, so a list of thousands of paths costs little
// more than their text. Any path, empty or holding a NUL, is kept as it is. Read in order.
class PathList {
public:
    PathList() = default;
    PathList(std::initializer_list<std::string_view> paths);
    PathList(const std::vector<std::string>& paths); // NOLINT: a vector is taken where a list is

    void push_back(std::string_view path);
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Room for paths that take `bytes` in all (the sum of room_for of each).
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    static std::size_t room_for(std::string_view path) noexcept;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const noexcept { return {data_ + start_, length_}; }
        const_iterator& operator++() noexcept {
            at_ = start_ + length_;
            read();
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const noexcept { return at_ == other.at_; }

    private:
        friend class PathList;
        const_iterator(const char* data, std::size_t at, std::size_t end)
            : data_(data), at_(at), end_(end) {
            read();
        }
        // Reads the length of the path at `at_`.
        void read() noexcept;

        const char* data_ = nullptr;
        std::size_t at_ = 0;  // where the path's length starts
        std::size_t end_ = 0; // the end of the block
        std::size_t start_ = 0;
        std::size_t length_ = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const noexcept { return {text_.data(), 0, text_.size()}; }
    const_iterator end() const noexcept { return {text_.data(), text_.size(), text_.size()}; }

    friend bool operator==(const PathList& a, const PathList& b) noexcept {
        return a.size_ == b.size_ && a.text_ == b.text_;
    }

private:
    std::string text_;
    std::size_t size_ = 0;
};

} // namespace engine
