#include "pdf/object_offsets.hpp"

#include <limits>

namespace pdf {

void ObjectOffsets::set(std::size_t index, std::uint64_t offset) {
    if (!wide_ && offset > std::numeric_limits<std::uint32_t>::max()) {
        // The file passed 4 GiB: the table takes eight bytes an object from here on.
        std::deque<std::uint64_t> wide(narrow_.begin(), narrow_.end());
        wide_values_.swap(wide);
        narrow_ = {};
        wide_ = true;
    }
    if (wide_)
        wide_values_[index] = offset;
    else
        narrow_[index] = static_cast<std::uint32_t>(offset);
}

} // namespace pdf
