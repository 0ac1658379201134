/*
 * Turns a bitmap into JPEG bytes in memory through libjpeg. encode_jpeg picks grey or colour from
 * the palette and provides the row buffer; compress then drives the library, calling fill_row to
 * unpack each scanline just before it is coded. Only one unpacked row is held at a time.
 */
#include "pdf/jpeg_encoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>

#include "imaging/jpeg_errors.hpp"
#include "pdf/status.hpp"

namespace pdf {

namespace {

// Writes one byte a pixel for grey, three otherwise; 24-bit rows are copied in their stored byte
// order. Palette bitmaps need at least one entry.
void fill_row(const imaging::Bitmap& bitmap, int y, bool grey, unsigned char* out) {
    const std::uint8_t* row = bitmap.row(y);
    if (bitmap.bits_per_pixel == 24) {
        std::copy(row, row + static_cast<std::size_t>(bitmap.width) * 3, out);
        return;
    }
    const int bpp = bitmap.bits_per_pixel;
    const int per_byte = 8 / bpp;
    const int mask = (1 << bpp) - 1;
    const std::size_t last = bitmap.palette.size() - 1;
    for (int x = 0; x < bitmap.width; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 gives shift 4 and x = 3
        // gives shift 0, both in byte 1.
        const int shift = (per_byte - 1 - x % per_byte) * bpp;
        // An index past the palette's end takes the last entry.
        const std::size_t index = std::min<std::size_t>(
            static_cast<std::size_t>((row[x / per_byte] >> shift) & mask), last);
        const imaging::PaletteEntry& colour = bitmap.palette[index];
        if (grey) {
            *out++ = colour.red;
        } else {
            *out++ = colour.red;
            *out++ = colour.green;
            *out++ = colour.blue;
        }
    }
}

// The libjpeg part, free of C++ objects with destructors so that error_exit may jump out of
// it. Returns false with errors->message set on failure; `buffer` is then freed.
bool compress(const imaging::Bitmap& bitmap, bool grey, int quality, unsigned char* row_buffer,
              unsigned char** buffer, unsigned long* size, imaging::JpegErrors* errors) {
    jpeg_compress_struct info;
    info.err = imaging::use_jpeg_errors(*errors);
    // Set before the first library call that can fail, since error_exit jumps back here.
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(&info);
        std::free(*buffer);
        *buffer = nullptr;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width);
    info.image_height = static_cast<JDIMENSION>(bitmap.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        fill_row(bitmap, static_cast<int>(info.next_scanline), grey, row_buffer);
        JSAMPROW rows[1] = {row_buffer};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::vector<std::uint8_t> encode_jpeg(const imaging::Bitmap& bitmap, int quality) {
    // One coloured entry makes the whole image colour, even if no pixel uses it.
    bool grey = bitmap.bits_per_pixel != 24;
    for (const auto& colour : bitmap.palette)
        grey = grey && colour.red == colour.green && colour.green == colour.blue;
    // Owned here because a jump out of compress would skip its destructor.
    std::vector<unsigned char> row(static_cast<std::size_t>(bitmap.width) * (grey ? 1 : 3));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    imaging::JpegErrors errors{};
    if (!compress(bitmap, grey, quality, row.data(), &buffer, &size, &errors))
        throw PdfError(Status::failed, std::string("JPEG encoding failed: ") + errors.message);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace pdf
