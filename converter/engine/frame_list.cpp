#include "converter/engine/frame_list.hpp"

#include <limits>
#include <stdexcept>
#include <string_view>

namespace engine {

namespace {

template <typename Narrow, typename Wide> Narrow narrowed(Wide value) {
    if (value < std::numeric_limits<Narrow>::min() || value > std::numeric_limits<Narrow>::max())
        throw std::length_error("a frame's numbers do not fit the list of frames");
    return static_cast<Narrow>(value);
}

} // namespace

FrameList::FrameList(const std::vector<FrameRecord>& frames) {
    reserve(frames.size());
    for (const FrameRecord& frame : frames)
        push_back(frame);
}

void FrameList::push_back(const FrameRecord& frame) {
    // Names are kept NUL-terminated; no system call takes a path holding a NUL anyway.
    const std::string_view path = frame.path;
    if (path.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a path holding a NUL cannot be listed");
    Frame packed;
    packed.frame_index = frame.frame_index;
    packed.width = frame.width;
    packed.height = frame.height;
    packed.dpi_x = frame.dpi_x;
    packed.dpi_y = frame.dpi_y;
    packed.bit_depth = narrowed<std::int16_t>(frame.bit_depth);
    packed.image_type = narrowed<std::int16_t>(frame.image_type);
    packed.multipage = frame.multipage;

    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = path.substr(0, name_start);
    const std::string_view name = path.substr(name_start);
    if (folders_.empty() || folders_.back() != folder) {
        if (folders_.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("too many folders for the list of frames");
        folders_.emplace_back(folder);
    }
    packed.folder = static_cast<std::uint32_t>(folders_.size() - 1);
    // A frame of the file before it (the next page of a TIFF) shares its name.
    if (!frames_.empty() && frames_.back().folder == packed.folder &&
        std::string_view(names_.data() + frames_.back().name) == name) {
        packed.name = frames_.back().name;
    } else {
        packed.name = names_.size();
        names_ += name;
        names_ += '\0';
    }
    frames_.push_back(packed);
}

FrameRecord FrameList::operator[](std::size_t index) const {
    const Frame& packed = frames_[index];
    FrameRecord frame;
    const std::string& folder = folders_[packed.folder];
    const char* name = names_.data() + packed.name;
    frame.path.reserve(folder.size() + std::char_traits<char>::length(name));
    frame.path = folder;
    frame.path += name;
    frame.frame_index = packed.frame_index;
    frame.width = packed.width;
    frame.height = packed.height;
    frame.dpi_x = packed.dpi_x;
    frame.dpi_y = packed.dpi_y;
    frame.bit_depth = packed.bit_depth;
    frame.image_type = packed.image_type;
    frame.multipage = packed.multipage;
    return frame;
}

void FrameList::shrink_to_fit() {
    frames_.shrink_to_fit();
    names_.shrink_to_fit();
    folders_.shrink_to_fit();
}

} // namespace engine
