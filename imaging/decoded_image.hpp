#pragma once

#include "imaging/bitmap.hpp"

#include <cstdint>

namespace imaging {

// What a header tells about one frame: everything a survey needs, nothing decoded.
struct ImageInfo {
    int type = 0;             // image_type_* code
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0; // pixels
    int bits_per_pixel = 0;   // as the decoded bitmap will have it: 1, 4, 8 or 24
    double dpi_x = 0;         // dots per inch as the file states them; 0 when it gives none
    double dpi_y = 0;
    int frames = 0; // frames in the file (1 for every format but TIFF)
    int frame = 0;  // the frame these values describe

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

// What a decoder does with the opacity a file gives.
enum class AlphaUse {
    composite, // colours composited onto white, opacity kept aside (what a page shows)
    straight,  // colours as stored, opacity kept aside (for a caller that blends them itself)
    ignore,    // no opacity at all (bitmaps only: a plain device-independent bitmap copy)
};

// One decoded frame: its header values and its pixels.
struct DecodedImage {
    ImageInfo info;
    Bitmap bitmap;
};

// A frame read for copying its coded data: its header values and a bitmap of their size and
// depth that holds no pixels; the reader attaches the data.
inline DecodedImage coded_frame(const ImageInfo& info) {
    DecodedImage image;
    image.info = info;
    image.bitmap.width = static_cast<int>(info.width);
    image.bitmap.height = static_cast<int>(info.height);
    image.bitmap.bits_per_pixel = info.bits_per_pixel;
    return image;
}

// The codings a caller (a PDF writer) can take as they are instead of pixels.
struct CopyableCodings {
    static constexpr int no_ccitt = -2;

    bool jpeg = false; // a JPEG file's data: 8-bit, Huffman-coded, with its own tables
    bool png = false;  // PNG image data: no transparency, not interlaced, at most 8-bit samples
    // CCITT fax data of a bi-level TIFF frame coded with this K (-1 G4, 0 G3 one-dimensional,
    // any positive value G3 two-dimensional), or no_ccitt.
    int ccitt_k = no_ccitt;
};

// Limits every decoder checks before it allocates for untrusted data: the budget of one
// frame. `max_bytes` covers the decoded pixels, the alpha plane and the decoder's work
// buffers together, so that a page, with the writer's own buffers, stays under 1 GiB.
// Besides these, every decoder checks that the file holds enough data for the size its
// header claims (pixel_layout.hpp), so a tiny file never reaches the budget.
struct DecodeLimits {
    std::uint64_t max_pixels = 1'000'000'000;  // width × height
    std::uint64_t max_bytes = 896ULL << 20;    // decoded pixels, alpha and work buffers
    std::uint32_t max_frames = 65535;          // frames (TIFF directories) in one file
    std::uint64_t max_file_bytes = 4ULL << 30; // bytes a decoder reads into memory at once
};

} // namespace imaging
