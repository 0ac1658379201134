#pragma once

#include "imaging/bitmap.hpp"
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

// Decodes a device-independent bitmap as metafile records carry it: `info` is the
// BITMAPINFO (header, masks and colour table), `bits` the pixel data. Reads 1, 2, 4, 8, 16,
// 24 and 32 bits per pixel, RLE4 and RLE8, bit fields, bottom-up and top-down rows, the old
// core header, and JPEG or PNG data in place of pixels. The result is 24-bit, top row first;
// `alpha` is set where the bitmap carries opacity (kept alpha, pixels an RLE bitmap skips).
// Every size and offset is checked against the two spans; nullopt, with the reason in `why`,
// for anything that does not fit.
std::optional<imaging::Bitmap> decode_dib(std::span<const std::uint8_t> info,
                                          std::span<const std::uint8_t> bits,
                                          const DibOptions& options, std::string* why);

// The bits per pixel and compression a BITMAPINFO declares, for callers that need to know
// before decoding (a one-bit pattern brush is painted in the text and background colours).
struct DibFormat {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    std::uint32_t compression = 0;
};
std::optional<DibFormat> dib_format(std::span<const std::uint8_t> info);

// The part [x, x + w) × [y, y + h) of `bitmap` (rows counted from the top), clipped to it;
// nullopt when nothing is left.
std::optional<imaging::Bitmap> crop_bitmap(const imaging::Bitmap& bitmap, long long x, long long y,
                                           long long w, long long h);

} // namespace metafile
