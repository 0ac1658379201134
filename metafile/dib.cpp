/*
 * Adapts the image kit's bitmap decoder to metafile records and cuts parts out of decoded
 * pictures. decode_dib translates the options, lets the kit do the parsing, and turns its
 * exceptions into nullopt with a reason. crop_bitmap then works on such 24-bit, top-down bitmaps,
 * copying colour and opacity row by row from their separate planes.
 */
#include "metafile/dib.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/pixel_layout.hpp"

#include <algorithm>
#include <cstring>
#include <exception>

namespace metafile {

std::optional<imaging::Bitmap> decode_dib(std::span<const std::uint8_t> info,
                                          std::span<const std::uint8_t> bits,
                                          const DibOptions& options, std::string* why) {
    std::vector<imaging::PaletteEntry> logical;
    if (options.palette_indices && options.logical_palette) {
        for (const Rgb& c : *options.logical_palette) {
            logical.push_back({c.red, c.green, c.blue});
        }
    }
    imaging::DibOptions read;
    // The fourth byte of 32-bit pixels is often unused and zero; read as opacity, it would make
    // such a picture vanish.
    read.alpha = options.keep_alpha ? imaging::AlphaUse::straight : imaging::AlphaUse::ignore;
    read.forgiving = true;
    read.skipped_transparent = true;
    read.palette_indices = options.palette_indices;
    read.logical_palette = logical;
    read.rgb = true;
    imaging::DecodeLimits limits;
    limits.max_pixels = options.max_pixels;
    try {
        imaging::Bitmap bitmap = imaging::decode_dib(info, bits, read, limits).bitmap;
        // A PNG whose opacity is everywhere full draws as an opaque picture.
        const auto format = imaging::dib_format(info);
        // Only a PNG is normalised this way: other bitmaps keep an alpha plane even when every
        // value is 255. An empty plane passes the test too, and clearing it changes nothing.
        if (format && format->compression == imaging::dib_png &&
            std::all_of(bitmap.alpha.begin(), bitmap.alpha.end(),
                        [](std::uint8_t a) { return a == 255; })) {
            bitmap.alpha.clear();
        }
        return bitmap;
    } catch (const std::exception& error) {
        if (why) {
            *why = error.what();
        }
        return std::nullopt;
    }
}

std::optional<imaging::Bitmap> crop_bitmap(const imaging::Bitmap& bitmap, long long x, long long y,
                                           long long w, long long h) {
    // Clamps the edges, not the size, so a part that starts outside loses what lies there: x =
    // -10, w = 30 on a width of 100 leaves columns 0 to 20. A negative w or h puts right before
    // left and ends in nullopt, not in a mirrored part.
    const long long left = std::clamp<long long>(x, 0, bitmap.width);
    const long long top = std::clamp<long long>(y, 0, bitmap.height);
    const long long right = std::clamp<long long>(x + w, 0, bitmap.width);
    const long long bottom = std::clamp<long long>(y + h, 0, bitmap.height);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    // The full copy keeps everything attached to the bitmap, such as a JPEG stream. A smaller part
    // is built afresh below without that stream, which would still describe the whole picture.
    if (left == 0 && top == 0 && right == bitmap.width && bottom == bitmap.height) {
        return bitmap;
    }
    imaging::Bitmap out;
    imaging::allocate_bitmap(out, static_cast<std::uint32_t>(right - left),
                             static_cast<std::uint32_t>(bottom - top), 24, !bitmap.alpha.empty());
    for (long long row = top; row < bottom; ++row) {
        std::memcpy(out.row(static_cast<int>(row - top)),
                    bitmap.row(static_cast<int>(row)) + left * 3,
                    static_cast<std::size_t>(right - left) * 3);
        if (!bitmap.alpha.empty()) {
            // Opacity is one byte per pixel with no padding between rows, so it is indexed by
            // width, not by the colour stride: row 2, left 5 in a width of 100 starts at 205.
            std::memcpy(out.alpha.data() + (row - top) * out.width,
                        bitmap.alpha.data() + row * bitmap.width + left,
                        static_cast<std::size_t>(right - left));
        }
    }
    return out;
}

} // namespace metafile
