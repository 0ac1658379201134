#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace imaging {

// Our own BMP reader: Windows headers (40 to 124 bytes), the OS/2 1.x and 2.x headers;
// 1, 2, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, bit fields with or without alpha; bottom-up and
// top-down rows; JPEG or PNG data in place of the pixels (the JPEG stays attached for copying).
// Palette images keep their palette (2-bit data becomes 4-bit); 16 and 32-bit data becomes
// 24-bit, its alpha composited onto white and kept aside.
// Both functions throw ImageError when the file cannot be read as a BMP.
ImageInfo probe_bmp(ByteSource& source, const DecodeLimits& limits);
DecodedImage decode_bmp(ByteSource& source, const DecodeLimits& limits);

// How a device-independent bitmap (a BMP without its file header, as metafile records carry
// it) is decoded. The defaults read it as a BMP file is read.
struct DibOptions {
    // Opacity of bit fields with an alpha mask. With `straight`, 32-bit data without an alpha
    // mask takes the bits its colour masks leave free (the fourth byte) as opacity.
    AlphaUse alpha = AlphaUse::composite;
    // Damaged data read the way a display system draws it instead of refused: a plane count
    // other than 1, a colour table cut short or missing and indices past it (black), colour
    // masks that are not one run of bits, a last row without its padding, and compressed runs
    // that pass the row's end (cut), skips that leave the image, or data that ends early (the
    // rest stays as skipped).
    bool forgiving = false;
    // Pixels that RLE data skips are transparent white instead of palette index 0.
    bool skipped_transparent = false;
    // The colour table holds 16-bit indices into `logical_palette` instead of colours; an
    // index past it gives the grey of its low byte.
    bool palette_indices = false;
    std::span<const PaletteEntry> logical_palette;
    // The result is 24-bit colour whatever the bitmap's depth.
    bool rgb = false;
};

// Decodes `bits` as the pixels of the BITMAPINFO `info` (header, masks, colour table). The
// resolution comes from the header. Throws ImageError.
DecodedImage decode_dib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                        const DibOptions& options, const DecodeLimits& limits);

// The size, bits per pixel and compression a BITMAPINFO declares (height as a count of rows,
// top-down or not), for callers that decide before decoding. Nullopt when the header is too
// short or its size field does not fit `info`.
struct DibFormat {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    std::uint32_t compression = 0;
};
std::optional<DibFormat> dib_format(std::span<const std::uint8_t> info);

// Compression codes of a DIB that carry a whole JPEG or PNG stream instead of pixels.
inline constexpr std::uint32_t dib_jpeg = 4;
inline constexpr std::uint32_t dib_png = 5;

} // namespace imaging
