#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The image type of a metafile page; no image-kit type takes this value.
inline constexpr int metafile_type = 100;

// One future page: which file and frame, and how large it is at which resolution. A job keeps
// one per page until its end, so it holds nothing that can be worked out from the rest.
struct FrameRecord {
    std::string path;
    int bit_depth = 0;   // raster frames only
    int frame_index = 0; // raster frames only
    int image_type = 0;  // image-kit type code, or metafile_type
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool multipage = false;
    double dpi_x = 0; // dots per inch across, as the file states it
    double dpi_y = 0; // and down: a fax's pixels are often twice as tall as wide

    double pixel_count() const noexcept { return static_cast<double>(width) * height; }
};

} // namespace engine
