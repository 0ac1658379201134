/*
 * Guards image decoding against oversized or implausible headers, and prepares the bitmaps that
 * decoders fill. The two checks throw ImageError and belong before allocate_bitmap, which tests
 * nothing itself. The remaining functions build grey palettes, turn palette indices into 24-bit
 * colour and filter resolution values. No state is kept between calls.
 */
#include "imaging/pixel_layout.hpp"

#include "imaging/image_error.hpp"

#include <cmath>
#include <string>

namespace imaging {

void check_image_size(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height,
                      int bits_per_pixel, unsigned extra_bytes_per_pixel) {
    if (width == 0 || height == 0)
        throw ImageError(ImageErrc::corrupt, "the image has no pixels");
    // Both factors are below 2^32, so the products below cannot overflow 64 bits.
    if (width > 0xFFFFFFFFULL || height > 0xFFFFFFFFULL || width * height > limits.max_pixels)
        throw ImageError(ImageErrc::too_large, "the image has more than " +
                                                   std::to_string(limits.max_pixels) + " pixels");
    const std::uint64_t stride = (width * static_cast<std::uint64_t>(bits_per_pixel) + 7) / 8;
    // For 100 x 50 pixels at 24 bits with one extra byte: 300 * 50 + 5000 = 20000 bytes.
    const std::uint64_t bytes = stride * height + width * height * extra_bytes_per_pixel;
    if (bytes > limits.max_bytes)
        throw ImageError(ImageErrc::too_large, "decoding the image would take more than " +
                                                   std::to_string(limits.max_bytes >> 20) + " MiB");
}

void check_coded_size(std::uint64_t coded_bytes, std::uint64_t needed, std::uint64_t ratio,
                      const char* format, std::uint64_t width, std::uint64_t height) {
    // A ratio of 0 turns the check off. The division rounds up: 2000 needed bytes at ratio 1032
    // require 2 coded bytes, so 1 is refused.
    if (ratio == 0 || (needed + ratio - 1) / ratio <= coded_bytes)
        return;
    throw ImageError(ImageErrc::corrupt,
                     std::string("the ") + format + " data is too short for an image of " +
                         std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

void allocate_bitmap(Bitmap& bitmap, std::uint32_t width, std::uint32_t height, int bits_per_pixel,
                     bool with_alpha) {
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.bits_per_pixel = bits_per_pixel;
    bitmap.stride = Bitmap::packed_stride(bitmap.width, bits_per_pixel);
    // Uses assign rather than resize so that a reused bitmap loses its old samples; put_index ORs
    // into bits that must start at 0.
    bitmap.pixels.assign(bitmap.stride * height, 0);
    if (with_alpha)
        bitmap.alpha.assign(static_cast<std::size_t>(width) * height, 255);
    else
        bitmap.alpha.clear();
}

void expand_to_rgb(Bitmap& bitmap) {
    if (bitmap.bits_per_pixel == 24)
        return;
    // Output rows are exactly three bytes per pixel, with no padding.
    const std::size_t stride = static_cast<std::size_t>(bitmap.width) * 3;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* in = bitmap.row(y);
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < bitmap.width; ++x) {
            const unsigned index =
                index_at(in, static_cast<std::uint32_t>(x), bitmap.bits_per_pixel);
            const PaletteEntry c =
                index < bitmap.palette.size() ? bitmap.palette[index] : PaletteEntry{};
            out[3 * x] = c.red;
            out[3 * x + 1] = c.green;
            out[3 * x + 2] = c.blue;
        }
    }
    // The fields change only after the loop, since row() and index_at still need the old pixels,
    // stride and depth until then.
    bitmap.pixels = std::move(pixels);
    bitmap.stride = stride;
    bitmap.bits_per_pixel = 24;
    bitmap.palette.clear();
}

std::vector<PaletteEntry> grey_ramp(unsigned levels, unsigned entries) {
    std::vector<PaletteEntry> palette(entries);
    for (unsigned i = 0; i < levels && i < entries; ++i) {
        // Four levels give 0, 85, 170 and 255. A single level is black, which also avoids dividing
        // by zero.
        const auto v = static_cast<std::uint8_t>(levels > 1 ? (i * 255U) / (levels - 1) : 0);
        palette[i] = {v, v, v};
    }
    return palette;
}

// The result is either 0 or a value from 0.5 to 100000 inclusive; NaN, infinities, zero and
// negatives all become 0.
double usable_dpi(double dots_per_inch) noexcept {
    // Anything past 100,000 dots per inch is a broken field rather than a resolution.
    if (!std::isfinite(dots_per_inch) || dots_per_inch < 0.5 || dots_per_inch > 100000.0)
        return 0;
    return dots_per_inch;
}

} // namespace imaging
