/*
 * Builds small JPEG, PNG, TIFF, BMP and raw metadata samples from a few parameters, with flat
 * pixels except in TIFF, where the caller supplies rows or a coded strip. The JPEG, PNG and TIFF
 * writers drive their library straight to a path and throw if the file cannot be opened. The EXIF,
 * Photoshop and BMP builders instead assemble bytes in memory through two shared endian helpers.
 * Those payloads reach disk as an application segment of a JPEG recipe or as plain bytes.
 */
#include "synthetic_files.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace imaging::testing_support {

// Replaces an existing file; binary mode keeps newline bytes untouched, and the stream closes on
// return.
void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_jpeg(const std::filesystem::path& file, const JpegRecipe& recipe) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The compressor keeps a pointer to this handler, so it must live until the compressor is
    // destroyed.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
    cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults depend on the input colour space, so that is set first; this call also resets the
    // JFIF fields, so they are set after it.
    jpeg_set_defaults(&cinfo);
    cinfo.write_JFIF_header = recipe.jfif_unit >= 0;
    if (recipe.jfif_unit >= 0) {
        cinfo.density_unit = static_cast<UINT8>(recipe.jfif_unit);
        cinfo.X_density = static_cast<UINT16>(recipe.jfif_x);
        cinfo.Y_density = static_cast<UINT16>(recipe.jfif_y);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between the start and the first scanline. The start has
    // already written any JFIF header, so these segments follow it.
    for (const auto& [marker, payload] : recipe.app_segments)
        jpeg_write_marker(&cinfo, marker, payload.data(), static_cast<unsigned>(payload.size()));
    // One grey row serves the whole image; libjpeg advances next_scanline, which ends the loop
    // below.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.width * recipe.components), 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the remaining coded data into the stream, so it must come before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

namespace {

// 0x0128 becomes 01 28 when big, 28 01 otherwise.
void put16(Bytes& b, std::uint16_t v, bool big) {
    if (big) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    } else {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}
// The order of the halves must match the order within them: 0x00010002 in little-endian gives 02
// 00 01 00.
void put32(Bytes& b, std::uint32_t v, bool big) {
    if (big) {
        put16(b, static_cast<std::uint16_t>(v >> 16), true);
        put16(b, static_cast<std::uint16_t>(v), true);
    } else {
        put16(b, static_cast<std::uint16_t>(v), false);
        put16(b, static_cast<std::uint16_t>(v >> 16), false);
    }
}

} // namespace

Bytes exif_payload(const ExifFields& recipe) {
    const bool big = recipe.big_endian;
    Bytes tiff;
    tiff.push_back(big ? 'M' : 'I');
    tiff.push_back(big ? 'M' : 'I');
    put16(tiff, 42, big);
    put32(tiff, 8, big);
    // The entry count must equal the entries appended below, since the data offset is derived from
    // it.
    const int count = (recipe.x ? 1 : 0) + (recipe.y ? 1 : 0) + (recipe.unit ? 1 : 0);
    put16(tiff, static_cast<std::uint16_t>(count), big);
    // Rationals do not fit an entry's four value bytes, so they follow the directory: header,
    // count, 12 bytes per entry, next-directory link. With three entries that is 8 + 2 + 36 + 4 =
    // 50. Offsets count from the byte-order mark, not from the "Exif" prefix.
    const std::uint32_t data_at = 8 + 2 + 12 * static_cast<std::uint32_t>(count) + 4;
    Bytes data;
    // Appends an entry to the directory and its value to the separate data block. The offset is
    // taken before the value is added, so with three entries x points to 50 and y to 58.
    auto rational = [&](std::uint16_t tag, std::pair<std::uint32_t, std::uint32_t> value) {
        put16(tiff, tag, big);
        put16(tiff, 5, big);
        put32(tiff, 1, big);
        put32(tiff, data_at + static_cast<std::uint32_t>(data.size()), big);
        put32(data, value.first, big);
        put32(data, value.second, big);
    };
    // Entries go in ascending tag order, as TIFF requires.
    if (recipe.x)
        rational(0x011A, *recipe.x);
    if (recipe.y)
        rational(0x011B, *recipe.y);
    if (recipe.unit) {
        put16(tiff, 0x0128, big);
        put16(tiff, 3, big);
        put32(tiff, 1, big);
        // A short sits in the first two of the four value bytes in either byte order, hence two
        // 16-bit writes and not one 32-bit write.
        put16(tiff, *recipe.unit, big);
        put16(tiff, 0, big);
    }
    put32(tiff, 0, big); // no next directory
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

Bytes photoshop_payload(double x_dpi, double y_dpi) {
    const char signature[] = "Photoshop 3.0";
    // sizeof counts the terminating zero, which belongs to the signature, giving 14 bytes.
    Bytes b(signature, signature + sizeof signature);
    // An unrelated resource (copyright flag) with a three-letter name: 1 + 3 bytes, even.
    const std::uint8_t other[] = {'8', 'B', 'I', 'M', 0x04, 0x0A, 3, 'a',
                                  'b', 'c', 0,   0,   0,    1,    1, 0};
    b.insert(b.end(), std::begin(other), std::end(other));
    // The two zeros are an empty name: its length byte and one pad byte to keep it even.
    const std::uint8_t header[] = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0};
    b.insert(b.end(), std::begin(header), std::end(header));
    // Size of the fields below: two groups of 4 + 2 + 2 bytes.
    put32(b, 16, true);
    // 16.16 fixed point: 72 dpi becomes 0x00480000. The value must be at least 0 and below 65536
    // to fit.
    put32(b, static_cast<std::uint32_t>(x_dpi * 65536), true);
    put16(b, 1, true);
    put16(b, 1, true);
    put32(b, static_cast<std::uint32_t>(y_dpi * 65536), true);
    put16(b, 1, true);
    put16(b, 1, true);
    return b;
}

void write_png(const std::filesystem::path& file, int width, int height, int phys_unit,
               std::uint32_t phys_x, std::uint32_t phys_y) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Must precede png_write_info, which emits the chunks that come before the pixels.
    if (phys_unit >= 0)
        png_set_pHYs(png, info, phys_x, phys_y, phys_unit);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width), 200);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

void write_tiff(const std::filesystem::path& file, const TiffRecipe& recipe) {
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + file.string());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, recipe.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, recipe.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, recipe.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, recipe.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, recipe.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, recipe.compression);
    TIFFSetField(t, TIFFTAG_FILLORDER, recipe.fill_order);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 recipe.rows_per_strip ? recipe.rows_per_strip : recipe.height);
    // This tag belongs to the Group 3 codec, so libtiff knows it only after the compression is
    // set.
    if (recipe.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, recipe.group3_options);
    if (recipe.resolution) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, recipe.resolution->first);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, recipe.resolution->second);
    }
    if (recipe.resolution_unit)
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, *recipe.resolution_unit);
    if (recipe.raw_strip) {
        // Bypasses the encoder, so the bytes must already have the coding and bit order the tags
        // declare.
        TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(recipe.raw_strip->data()),
                          static_cast<tmsize_t>(recipe.raw_strip->size()));
    } else {
        // Needs at least `height` entries in `rows`, each a full packed row.
        for (std::uint32_t y = 0; y < recipe.height; ++y)
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(recipe.rows[y].data()), y, 0);
    }
    // Writes out the directory with the tags set above.
    TIFFClose(t);
}

Bytes bmp_bytes(int width, int height, std::int32_t ppm_x, std::int32_t ppm_y, bool with_pixels) {
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    const std::uint64_t stride = static_cast<std::uint64_t>((width * 3 + 3) / 4 * 4);
    // Counts the pixels even when they are left out, so a header-only result still declares the
    // full size.
    const auto size = static_cast<std::uint32_t>(54 + stride * static_cast<std::uint64_t>(height));
    Bytes b = {'B', 'M'};
    put32(b, size, false);
    put32(b, 0, false);
    put32(b, 54, false);
    put32(b, 40, false);
    put32(b, static_cast<std::uint32_t>(width), false);
    put32(b, static_cast<std::uint32_t>(height), false);
    put16(b, 1, false);
    put16(b, 24, false);
    put32(b, 0, false);
    put32(b, 0, false);
    put32(b, static_cast<std::uint32_t>(ppm_x), false);
    put32(b, static_cast<std::uint32_t>(ppm_y), false);
    put32(b, 0, false);
    put32(b, 0, false);
    // Fills everything after the 54 header bytes with 255, row padding included.
    if (with_pixels)
        b.resize(size, 255);
    return b;
}

} // namespace imaging::testing_support
