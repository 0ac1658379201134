#include "metafile/embedded_image.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace metafile {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_error_exit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void jpeg_silence(j_common_ptr, int) {}

// The libjpeg part: no C++ object with a destructor lives in this frame, so the longjmp of
// the error handler skips nothing. Fills `rows` (3 or 4 samples per pixel) and the sizes.
// Returns false with `message` set when libjpeg gives up.
bool run_libjpeg(const std::uint8_t* data, std::size_t size, std::uint64_t max_pixels,
                 std::uint8_t* (*allocate)(void*, std::size_t), void* owner, int* width,
                 int* height, int* components, bool* adobe, char* message) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpeg_error_exit;
    errors.base.emit_message = jpeg_silence;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::strcpy(message, errors.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    *components = info.num_components;
    *adobe = info.saw_Adobe_marker;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        info.out_color_space = JCS_CMYK;
    } else {
        info.out_color_space = JCS_RGB;
    }
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > max_pixels) {
        jpeg_destroy_decompress(&info);
        std::strcpy(message, "embedded JPEG too large");
        return false;
    }
    jpeg_start_decompress(&info);
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    const std::size_t row_size =
        static_cast<std::size_t>(info.output_width) * info.output_components;
    std::uint8_t* pixels = allocate(owner, row_size * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + row_size * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::optional<imaging::Bitmap> decode_jpeg(std::span<const std::uint8_t> data,
                                           std::uint64_t max_pixels, std::string* why) {
    std::vector<std::uint8_t> samples;
    auto allocate = [](void* owner, std::size_t size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(owner);
        v->assign(size, 0);
        return v->data();
    };
    int width = 0, height = 0, components = 0;
    bool adobe = false;
    char message[JMSG_LENGTH_MAX + 32] = {};
    if (data.empty() || !run_libjpeg(data.data(), data.size(), max_pixels, allocate, &samples,
                                     &width, &height, &components, &adobe, message)) {
        if (why) {
            *why = std::string("embedded JPEG: ") + (data.empty() ? "empty" : message);
        }
        return std::nullopt;
    }
    imaging::Bitmap out;
    out.width = width;
    out.height = height;
    out.bits_per_pixel = 24;
    out.stride = static_cast<std::size_t>(width) * 3;
    const bool cmyk = components == 4;
    if (!cmyk) {
        out.pixels = std::move(samples);
    } else {
        out.pixels.resize(out.stride * static_cast<std::size_t>(height));
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Adobe writes inverted CMYK; libjpeg hands the samples over as stored.
            const std::uint8_t* s = samples.data() + i * 4;
            const unsigned k = adobe ? s[3] : 255 - s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = adobe ? s[c] : 255 - s[c];
                out.pixels[i * 3 + c] = static_cast<std::uint8_t>(v * k / 255);
            }
        }
    }
    auto source = std::make_shared<imaging::JpegSource>();
    source->bytes.assign(data.begin(), data.end());
    source->width = width;
    source->height = height;
    source->components = components;
    source->adobe_inverted = cmyk && adobe;
    out.jpeg = std::move(source);
    return out;
}

std::optional<imaging::Bitmap> decode_png(std::span<const std::uint8_t> data,
                                          std::uint64_t max_pixels, std::string* why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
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
    if (static_cast<std::uint64_t>(image.width) * image.height > max_pixels) {
        return fail("too large");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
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
