#pragma once

#include "imaging/decoded_image.hpp"
#include "imaging/tiff_file.hpp"

#include <cstdint>

namespace imaging {

// The plan: how one directory's samples become the bitmap, decided from its tags alone so
// that a probe and a full load agree.

enum class TiffKind {
    bilevel, // 1-bit grey, kept packed
    grey,    // grey at 4 or 8 bits, or 8 bits with alpha
    palette, // indices into the colour map
    rgb,     // 24-bit from RGB samples (and JPEG-coded YCbCr decoded to RGB by the codec)
    cmyk,    // 24-bit from ink samples
    lab,     // 24-bit from CIE L*a*b* samples
    rgba,    // 24-bit through libtiff's RGBA interface (other YCbCr, old-style JPEG)
};

struct TiffPlan {
    ImageInfo info;
    TiffKind kind = TiffKind::rgb;
    std::uint16_t bits = 0;    // bits per sample
    std::uint16_t samples = 0; // samples per pixel
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    bool separate = false;         // planar configuration 2
    int colour_samples = 1;        // samples before the extra ones
    int alpha_sample = -1;         // sample index of the alpha channel, or -1
    bool alpha_associated = false; // colour samples already multiplied by alpha
};

// Counts the file's frames and selects `frame`; returns the frame count. Throws ImageError
// when the directory chain is broken or loops, when there are more frames than `limits`
// allow, and when the frame does not exist.
int select_frame(TiffFile& file, int frame, const DecodeLimits& limits);

// The plan of the selected frame. Throws ImageError for variants the kit does not read and
// sizes past `limits`.
TiffPlan plan_tiff(TiffFile& file, int frame, int frames, const DecodeLimits& limits);

} // namespace imaging
