#pragma once

// Small files written with the real libraries, for rules the shared corpus does not cover
// (every resolution source, every bi-level layout, hostile headers).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace imaging::testing_support {

using Bytes = std::vector<std::uint8_t>;

void write_bytes(const std::filesystem::path& file, const Bytes& bytes);

// A JPEG of `width` × `height` flat grey (1 component) or colour (3) written by libjpeg.
// `jfif_unit` < 0 writes no JFIF marker; otherwise the JFIF density fields. Each of
// `app_segments` is written as (marker, payload).
struct JpegRecipe {
    int width = 16;
    int height = 8;
    int components = 3;
    int jfif_unit = -1;
    int jfif_x = 0;
    int jfif_y = 0;
    std::vector<std::pair<int, Bytes>> app_segments;
};
void write_jpeg(const std::filesystem::path& file, const JpegRecipe& recipe);

// An EXIF APP1 payload ("Exif\0\0" + a little- or big-endian TIFF block) whose main
// directory holds the given resolution tags (absent when not set).
struct ExifFields {
    bool big_endian = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> x; // numerator, denominator
    std::optional<std::pair<std::uint32_t, std::uint32_t>> y;
    std::optional<std::uint16_t> unit;
};
Bytes exif_payload(const ExifFields& recipe);

// A Photoshop APP13 payload with a ResolutionInfo resource (16.16 fixed pixels per inch),
// after an unrelated resource with an odd-length name.
Bytes photoshop_payload(double x_dpi, double y_dpi);

// An 8-bit grey PNG, with a pHYs chunk when `phys_unit` >= 0.
void write_png(const std::filesystem::path& file, int width, int height, int phys_unit = -1,
               std::uint32_t phys_x = 0, std::uint32_t phys_y = 0);

// A TIFF written by libtiff with one strip (or several of `rows_per_strip` rows).
// `rows` holds the packed sample rows as they go into the file.
struct TiffRecipe {
    std::uint32_t width = 8;
    std::uint32_t height = 4;
    std::uint16_t bits = 8;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 1; // min-is-black
    std::uint16_t compression = 1; // none
    std::uint16_t fill_order = 1;
    std::uint32_t group3_options = 0;
    std::uint32_t rows_per_strip = 0; // 0: one strip
    std::optional<std::pair<float, float>> resolution;
    std::optional<std::uint16_t> resolution_unit;
    std::vector<Bytes> rows;
    // When set, written instead of encoding `rows`: one raw strip of already coded data.
    std::optional<Bytes> raw_strip;
};
void write_tiff(const std::filesystem::path& file, const TiffRecipe& recipe);

// A BMP with a 40-byte header, 24-bit, flat white, and the given pixels-per-metre fields;
// only the headers when not `with_pixels`.
Bytes bmp_bytes(int width, int height, std::int32_t ppm_x, std::int32_t ppm_y,
                bool with_pixels = true);

} // namespace imaging::testing_support
