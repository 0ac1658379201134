#pragma once

#include <cstddef>
#include <iterator>

namespace engine {

// Walks a list that gives its items by position (`list[i]`), each as a `Value` made on
// demand: for lists that store their items packed and hand out copies or views.
template <typename List, typename Value> class IndexIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t index) noexcept : list_(list), index_(index) {}

    Value operator*() const { return (*list_)[index_]; }
    IndexIterator& operator++() noexcept {
        ++index_;
        return *this;
    }
    IndexIterator operator++(int) noexcept {
        IndexIterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(const IndexIterator& other) const noexcept { return index_ == other.index_; }

private:
    const List* list_ = nullptr;
    std::size_t index_ = 0;
};

} // namespace engine
