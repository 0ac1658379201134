/*
 * Packs a job's frames into four containers and rebuilds each record on demand. push_back splits a
 * path at its last slash, finds or adds the matching shape, folder and name, and stores their
 * positions in a small Frame; operator[] follows those positions back and joins the path again.
 * Positions stay valid when the containers grow, where pointers would not. Stored frames refer to
 * earlier entries, so the containers may only be appended to.
 */
#include "converter/engine/frame_list.hpp"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace engine {

namespace {

// Throws rather than cutting the value: a bit depth of 40000 is above the int16_t limit of 32767
// and is refused.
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

// Compared this way a NaN resolution matches itself, while 0.0 and -0.0 count as different.
bool FrameList::Shape::operator==(const Shape& other) const noexcept {
    // Resolutions compare by their bits, so that each comes back exactly as it was.
    return width == other.width && height == other.height &&
           std::bit_cast<std::uint64_t>(dpi_x) == std::bit_cast<std::uint64_t>(other.dpi_x) &&
           std::bit_cast<std::uint64_t>(dpi_y) == std::bit_cast<std::uint64_t>(other.dpi_y) &&
           bit_depth == other.bit_depth && image_type == other.image_type &&
           multipage == other.multipage;
}

std::uint32_t FrameList::shape_index(const Shape& shape) {
    // A few shapes back: a job mostly alternates between few (upright and turned photos of
    // one camera); one that comes back after longer is kept again, no worse than a shape each.
    constexpr std::size_t look_back = 8;
    // With 10 shapes kept, `from` is 2 and the loop tries indexes 9 down to 2. Running `i` one
    // above the index lets the unsigned counter end at 0 without wrapping.
    const std::size_t from = shapes_.size() > look_back ? shapes_.size() - look_back : 0;
    for (std::size_t i = shapes_.size(); i > from; --i)
        if (shapes_[i - 1] == shape)
            return static_cast<std::uint32_t>(i - 1);
    if (shapes_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many frames for the list of frames");
    shapes_.push_back(shape);
    return static_cast<std::uint32_t>(shapes_.size() - 1);
}

void FrameList::push_back(const FrameRecord& frame) {
    // Names are kept NUL-terminated; no system call takes a path holding a NUL anyway.
    const std::string_view path = frame.path;
    if (path.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a path holding a NUL cannot be listed");
    Shape shape;
    shape.width = frame.width;
    shape.height = frame.height;
    shape.dpi_x = frame.dpi_x;
    shape.dpi_y = frame.dpi_y;
    shape.bit_depth = narrowed<std::int16_t>(frame.bit_depth);
    shape.image_type = narrowed<std::int16_t>(frame.image_type);
    shape.multipage = frame.multipage;

    const std::size_t slash = path.rfind('/');
    // "in/a.tif" has its slash at 2, so the folder is "in/" and the name "a.tif"; without a slash
    // the folder is empty and the whole path is the name.
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = path.substr(0, name_start);
    const std::string_view name = path.substr(name_start);
    const bool new_folder = folders_.empty() || folders_.back() != folder;
    // A frame of the file before it (the next page of a TIFF) shares its name.
    const bool same_name = !new_folder && !frames_.empty() &&
                           std::string_view(names_.data() + frames_.back().name) == name;
    // Only the start of a name has to fit 32 bits, and a shared name adds nothing, so it passes
    // even when names_ is full.
    if (!same_name && names_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the names of the frames do not fit the list of frames");
    if (new_folder && folders_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many folders for the list of frames");

    Frame packed;
    packed.frame_index = frame.frame_index;
    // shape_index tests its own limit before it adds a shape, and the other limits are tested
    // above, so a frame refused for its numbers changes nothing.
    packed.shape = shape_index(shape);
    if (new_folder)
        folders_.emplace_back(folder);
    packed.folder = static_cast<std::uint32_t>(folders_.size() - 1);
    if (same_name) {
        packed.name = frames_.back().name;
    } else {
        packed.name = static_cast<std::uint32_t>(names_.size());
        names_ += name;
        names_ += '\0';
    }
    frames_.push_back(packed);
}

// `index` must be below size(); it is not checked here.
FrameRecord FrameList::operator[](std::size_t index) const {
    const Frame& packed = frames_[index];
    const Shape& shape = shapes_[packed.shape];
    FrameRecord frame;
    const std::string& folder = folders_[packed.folder];
    const char* name = names_.data() + packed.name;
    frame.path.reserve(folder.size() + std::char_traits<char>::length(name));
    frame.path = folder;
    frame.path += name;
    frame.frame_index = packed.frame_index;
    frame.width = shape.width;
    frame.height = shape.height;
    frame.dpi_x = shape.dpi_x;
    frame.dpi_y = shape.dpi_y;
    frame.bit_depth = shape.bit_depth;
    frame.image_type = shape.image_type;
    frame.multipage = shape.multipage;
    return frame;
}

void FrameList::shrink_to_fit() {
    frames_.shrink_to_fit();
    shapes_.shrink_to_fit();
    names_.shrink_to_fit();
    folders_.shrink_to_fit();
}

} // namespace engine
