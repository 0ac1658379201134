#pragma once

#include "imaging/bitmap.hpp"
#include "imaging/decoded_image.hpp"

#include <cstdint>
#include <vector>

namespace imaging {

// Throws ImageError (corrupt) for a zero dimension and (too_large) when an image of this
// size, at `bits_per_pixel` plus `extra_bytes_per_pixel` of work or alpha memory, passes
// `limits`. Decoders call it before they allocate anything that grows with the image.
void check_image_size(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height,
                      int bits_per_pixel, unsigned extra_bytes_per_pixel = 0);

// How much a coding can give back: the bytes of samples (or, for JPEG, the pixels) one coded
// byte yields at most. Each is the coding's own ceiling, which no honest file comes near (the
// shared test files stay below 100 bytes per coded byte, JPEG below 100 pixels). A header that
// claims more than its data can give is refused before anything is allocated, so a file of
// a few hundred bytes cannot claim gigabytes.
inline constexpr std::uint64_t uncompressed_ratio = 1;
inline constexpr std::uint64_t packbits_ratio = 64;  // a 2-byte run gives at most 128 bytes
inline constexpr std::uint64_t deflate_ratio = 1032; // a 258-byte match costs at least 2 bits
// TIFF LZW: after a clear code each code adds one table entry whose string is at most one byte
// longer than the last, so the best a table can do is strings of 1, 2, 3, ... bytes for codes of
// 9 to 12 bits. libtiff takes up to 4861 entries (the 3836 of the coding and 1024 more that it
// allows old writers) before it refuses the data: 11,821,953 bytes from 55,543 bits at best,
// 1702.8 to 1 (old-style codes, which change width one code later, included).
inline constexpr std::uint64_t lzw_ratio = 1703;
// Huffman-coded JPEG spends at least one bit on every 8 × 8 block of its first component.
inline constexpr std::uint64_t jpeg_pixels_per_byte = 512;
// Arithmetic coding can spend a small fraction of a bit on a uniform block.
inline constexpr std::uint64_t jpeg_arithmetic_pixels_per_byte = 32768;
// Fax coding spends at least one bit on a row.
inline constexpr std::uint64_t fax_rows_per_byte = 8;

// Throws ImageError (corrupt) when `coded_bytes` of data, at `ratio` units per byte, cannot
// give the `needed` units of a `width` × `height` image. `format` names the data ("PNG").
void check_coded_size(std::uint64_t coded_bytes, std::uint64_t needed, std::uint64_t ratio,
                      const char* format, std::uint64_t width, std::uint64_t height);

// Sets the size fields of `bitmap` and allocates its pixels (zero) and, when `with_alpha`,
// an opaque alpha plane. The caller has checked the size.
void allocate_bitmap(Bitmap& bitmap, std::uint32_t width, std::uint32_t height, int bits_per_pixel,
                     bool with_alpha);

// The bitmap as 24-bit colour: palette bitmaps have their indices looked up (an index past
// the palette is black); 24-bit bitmaps stay as they are. Alpha and the attached JPEG or CCITT
// data are kept.
void expand_to_rgb(Bitmap& bitmap);

// `levels` grey values spread evenly from black to white, padded with black up to
// `entries` (the palette size the bit depth calls for).
std::vector<PaletteEntry> grey_ramp(unsigned levels, unsigned entries);

// Writes palette index `index` at column x of a packed row of `bpp` (1, 4 or 8) bits whose
// bits there are still 0.
inline void put_index(std::uint8_t* row, std::uint32_t x, int bpp, unsigned index) noexcept {
    if (bpp == 1)
        row[x >> 3] |= static_cast<std::uint8_t>((index & 1U) << (7 - (x & 7)));
    else if (bpp == 4)
        row[x >> 1] |= static_cast<std::uint8_t>((index & 15U) << ((x & 1) ? 0 : 4));
    else
        row[x] = static_cast<std::uint8_t>(index);
}

// The palette index at column x of a packed row of `bpp` (1, 4 or 8) bits.
inline unsigned index_at(const std::uint8_t* row, std::uint32_t x, int bpp) noexcept {
    if (bpp == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1U;
    if (bpp == 4)
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15U;
    return row[x];
}

// A value composited onto white with opacity `alpha` (0 transparent, 255 opaque).
inline std::uint8_t over_white(unsigned value, unsigned alpha) noexcept {
    return static_cast<std::uint8_t>((value * alpha + 255U * (255U - alpha) + 127U) / 255U);
}

// A 16-bit sample reduced to 8 bits, rounding to the nearest value.
inline std::uint8_t reduce16(unsigned value) noexcept {
    return static_cast<std::uint8_t>((value * 255U + 32767U) / 65535U);
}

// Dots per inch as they are; 0 for values that are no usable resolution.
double usable_dpi(double dots_per_inch) noexcept;

} // namespace imaging
