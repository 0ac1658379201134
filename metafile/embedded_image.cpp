/*
 * Turns JPEG and PNG streams held in memory into 24-bit bitmaps, reporting failure as nullopt with
 * a prefixed reason. JPEG goes through the image kit, which signals errors by exceptions; PNG goes
 * through libpng's simplified interface, which signals them by return values and needs its calls
 * in a fixed order: begin, choose a format, finish, free.
 */
#include "metafile/embedded_image.hpp"

#include "imaging/decoder.hpp"
#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"

#include <cstring>
#include <exception>

#include <png.h>

namespace metafile {

std::optional<imaging::Bitmap> decode_jpeg(std::span<const std::uint8_t> data,
                                           std::uint64_t max_pixels, std::string* why) {
    imaging::DecodedImage decoded;
    try {
        // Thrown inside the try so that empty input is reported through the same handler as a
        // decoding error.
        if (data.empty()) {
            throw imaging::ImageError(imaging::ImageErrc::corrupt, "empty");
        }
        imaging::MemorySource source(data);
        imaging::DecodeLimits limits;
        limits.max_pixels = max_pixels;
        decoded = imaging::decode_image(source, 0, imaging::image_type_jpeg, limits);
    } catch (const std::exception& e) {
        if (why) {
            *why = std::string("embedded JPEG: ") + e.what();
        }
        return std::nullopt;
    }
    imaging::Bitmap& in = decoded.bitmap;
    if (in.bits_per_pixel == 24) {
        // `in` is a reference, so without the move the pixels and the attached stream would be
        // copied.
        return std::move(in);
    }
    // Grey comes as 8-bit indices into a ramp: the player draws 24-bit colour. The JPEG data
    // stays attached for a PDF writer to copy.
    imaging::Bitmap out;
    out.width = in.width;
    out.height = in.height;
    out.bits_per_pixel = 24;
    // Rows are packed without padding: a width of 5 takes 15 bytes.
    out.stride = static_cast<std::size_t>(in.width) * 3;
    out.pixels.resize(out.stride * static_cast<std::size_t>(in.height));
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* row = in.row(y);
        std::uint8_t* target = out.row(y);
        for (int x = 0; x < in.width; ++x) {
            const imaging::PaletteEntry& c = in.palette.at(row[x]);
            target[x * 3] = c.red;
            target[x * 3 + 1] = c.green;
            target[x * 3 + 2] = c.blue;
        }
    }
    out.jpeg = std::move(in.jpeg);
    return out;
}

std::optional<imaging::Bitmap> decode_png(std::span<const std::uint8_t> data,
                                          std::uint64_t max_pixels, std::string* why) {
    png_image image;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Every failure after this point leaves through here, so libpng's state is released. The
    // message reaches `reason` as a string of its own before that happens.
    auto fail = [&](const std::string& reason) -> std::optional<imaging::Bitmap> {
        png_image_free(&image);
        if (why) {
            *why = "embedded PNG: " + reason;
        }
        return std::nullopt;
    };
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        return fail(image.message);
    }
    // Only the header has been read so far, so an oversized picture is refused before its pixel
    // buffer is reserved. The product is taken in 64 bits: 65536 × 65536 would wrap to 0 in 32.
    if (static_cast<std::uint64_t>(image.width) * image.height > max_pixels) {
        return fail("too large");
    }
    // Set after the header is read, which fills in the file's own format. libpng then converts
    // grey, palette and 16-bit pictures to four bytes per pixel, with 255 as the opacity where the
    // file has none.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the single running index below relies on.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        return fail(image.message);
    }
    imaging::Bitmap out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.bits_per_pixel = 24;
    out.stride = static_cast<std::size_t>(out.width) * 3;
    const std::size_t pixels =
        static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    out.pixels.resize(pixels * 3);
    out.alpha.resize(pixels);
    bool opaque = true;
    // Splits the pixels into two planes: pixel 2 takes its colour from bytes 8 to 10, stored at 6
    // to 8, and its opacity from byte 11.
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(&out.pixels[i * 3], &rgba[i * 4], 3);
        out.alpha[i] = rgba[i * 4 + 3];
        opaque = opaque && rgba[i * 4 + 3] == 255;
    }
    if (opaque) {
        out.alpha.clear();
    }
    png_image_free(&image);
    return out;
}

} // namespace metafile
