#pragma once

#include "converter/engine/frame_record.hpp"
#include "converter/engine/index_iterator.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// The frames of a job, kept from the survey to the last page at a small cost each: the name
// of a file once for all its frames, a folder once for a run of files in it, and the sizes,
// resolutions and kinds of frames once for the frames around that share them (the pages of
// one scan or one camera mostly do). A frame is given back as a FrameRecord, its path whole.
class FrameList {
public:
    FrameList() = default;
    explicit FrameList(const std::vector<FrameRecord>& frames);

    // Appends a frame. Throws std::length_error for a number the list cannot hold (a depth or
    // image type beyond 16 bits, names beyond 4 GiB in all) and std::invalid_argument for a
    // path holding a NUL; the list is then as it was.
    void push_back(const FrameRecord& frame);

    std::size_t size() const noexcept { return frames_.size(); }
    bool empty() const noexcept { return frames_.empty(); }
    FrameRecord operator[](std::size_t index) const;
    FrameRecord front() const { return (*this)[0]; }

    // Room for `count` frames whose file names take `name_bytes` in all (each with one byte
    // more), so that the list takes its room once.
    void reserve(std::size_t count, std::size_t name_bytes = 0) {
        frames_.reserve(count);
        names_.reserve(name_bytes);
    }
    // Gives back the room growing left spare.
    void shrink_to_fit();

    // Walks the frames in order, giving each as a FrameRecord.
    using const_iterator = IndexIterator<FrameList, FrameRecord>;
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, frames_.size()}; }

private:
    struct Frame {
        std::uint32_t name = 0;   // where the file name starts in names_ (it ends with a NUL)
        std::uint32_t folder = 0; // index into folders_
        std::int32_t frame_index = 0;
        std::uint32_t shape = 0; // index into shapes_
    };
    // What a frame shares with others of its scan or camera.
    struct Shape {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        double dpi_x = 0;
        double dpi_y = 0;
        std::int16_t bit_depth = 0;
        std::int16_t image_type = 0;
        bool multipage = false;

        bool operator==(const Shape& other) const noexcept;
    };
    // The index of `shape` among the last few shapes, or a new one.
    std::uint32_t shape_index(const Shape& shape);

    std::vector<Frame> frames_;
    std::vector<Shape> shapes_;
    std::string names_;
    // Each folder with its closing "/" ("" for a path without one), once per run of files.
    std::vector<std::string> folders_;
};

} // namespace engine
