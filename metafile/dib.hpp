#pragma once

#include "imaging/bitmap.hpp"
#include "imaging/bmp_decoder.hpp"
#include "metafile/geometry.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace metafile {

struct DibOptions {
    // Keep the fourth byte of 32-bit pixels (or an alpha bit field) as opacity.
    bool keep_alpha = false;
    // The colour table holds 16-bit indices into this palette (DIB_PAL_COLORS).
    const std::vector<Rgb>* logical_palette = nullptr;
    bool palette_indices = false;
    // Largest width × height decoded; larger bitmaps are refused.
    std::uint64_t max_pixels = 64u << 20;
};

// Decodes a device-independent bitmap as metafile records carry it, through the image kit's
// bitmap decoder: `info` is the BITMAPINFO (header, masks and colour table), `bits` the pixel
// data or a JPEG or PNG stream. Damaged data is read the way the display system draws it
// (see imaging::DibOptions::forgiving). The result is 24-bit, top row first, its colours not
// composited; `alpha` is set where the bitmap carries opacity (kept alpha, pixels an RLE
// bitmap skips, a PNG's transparency). Every size and offset is checked against the two
// spans; nullopt, with the reason in `why`, for anything that does not fit.
std::optional<imaging::Bitmap> decode_dib(std::span<const std::uint8_t> info,
                                          std::span<const std::uint8_t> bits,
                                          const DibOptions& options, std::string* why);

// The bits per pixel and compression a BITMAPINFO declares, for callers that need to know
// before decoding (a one-bit pattern brush is painted in the text and background colours).
using imaging::dib_format;
using imaging::DibFormat;

// The part [x, x + w) × [y, y + h) of `bitmap` (rows counted from the top), clipped to it;
// nullopt when nothing is left.
std::optional<imaging::Bitmap> crop_bitmap(const imaging::Bitmap& bitmap, long long x, long long y,
                                           long long w, long long h);

} // namespace metafile
