#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pdf {

// Where each object of a document starts in its file, by index (object number - 1); 0 for an
// object not written yet. Four bytes an object while every start is below 4 GiB, eight from
// the first start past that on. Kept in blocks, so that a long document's table grows without
// being copied and without room to spare.
class ObjectOffsets {
public:
    std::size_t size() const noexcept { return wide_ ? wide_values_.size() : narrow_.size(); }

    // Adds an object not written yet.
    void add() {
        if (wide_)
            wide_values_.push_back(0);
        else
            narrow_.push_back(0);
    }

    std::uint64_t operator[](std::size_t index) const {
        return wide_ ? wide_values_[index] : narrow_[index];
    }

    void set(std::size_t index, std::uint64_t offset);

    // Calls `take(offset)` for each object in order.
    template <typename Take> void for_each(Take take) const {
        if (wide_) {
            for (const std::uint64_t offset : wide_values_)
                take(offset);
        } else {
            for (const std::uint32_t offset : narrow_)
                take(std::uint64_t{offset});
        }
    }

private:
    bool wide_ = false;
    std::deque<std::uint32_t> narrow_;
    std::deque<std::uint64_t>
        wide_values_; // in use once a start passed 4 GiB; narrow_ is empty then
};

} // namespace pdf
