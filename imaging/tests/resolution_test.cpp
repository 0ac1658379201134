// Resolution rules of every format, on files written for each rule: which field counts, in
// which unit, and when a file gives no resolution at all (0).
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "platform/tests/temp_dir.hpp"
#include "synthetic_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <tiffio.h>

namespace imaging {
namespace {

namespace ts = testing_support;

// One row of the table below: `write` creates the file at the path the test gives it, and 0 in
// `dpi_x` or `dpi_y` expects no resolution on that axis, each axis being checked by itself.
struct ResolutionCase {
    const char* name;
    const char* file_name;
    std::function<void(const std::filesystem::path&)> write;
    double dpi_x; // as the file states it, converted to inches
    double dpi_y;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

// JPEG_APP0 is 0xE0, so these are the markers 0xE1, which carries EXIF, and 0xED, which carries
// Photoshop resources.
constexpr int app1 = JPEG_APP0 + 1;
constexpr int app13 = JPEG_APP0 + 13;

// In JFIF, unit 1 is dots per inch, 2 dots per centimetre, and 0 makes x and y a bare pixel aspect
// ratio.
ts::JpegRecipe jfif(int unit, int x, int y) {
    ts::JpegRecipe recipe;
    recipe.jfif_unit = unit;
    recipe.jfif_x = x;
    recipe.jfif_y = y;
    return recipe;
}

// Works on its own copy and returns it, so calls nest to add several segments; the innermost
// call's segment comes first in the list.
ts::JpegRecipe with(ts::JpegRecipe recipe, int marker, ts::Bytes payload) {
    recipe.app_segments.emplace_back(marker, std::move(payload));
    return recipe;
}

// Both axes share `denominator`: 14405 and 14395 over 200 give 72.025 and 71.975. EXIF unit 2 is
// the inch, 3 the centimetre and 1 no unit; nullopt is for the case where the field is absent.
ts::Bytes exif(std::uint32_t x, std::uint32_t y, std::optional<std::uint16_t> unit,
               std::uint32_t denominator = 1, bool big_endian = false) {
    ts::ExifFields recipe;
    recipe.big_endian = big_endian;
    recipe.x = std::pair{x, denominator};
    recipe.y = std::pair{y, denominator};
    recipe.unit = unit;
    return ts::exif_payload(recipe);
}

// The writers from here on capture their arguments by value, because they run only inside the
// test, long after the temporaries in the table's initialiser are gone.
auto jpeg(ts::JpegRecipe recipe) {
    return [recipe](const std::filesystem::path& file) { ts::write_jpeg(file, recipe); };
}

auto png(int unit, std::uint32_t x, std::uint32_t y) {
    return [=](const std::filesystem::path& file) { ts::write_png(file, 4, 4, unit, x, y); };
}

// Each option is passed on separately, so a case can have a resolution without a unit, or neither.
auto tiff(std::optional<std::pair<float, float>> resolution, std::optional<std::uint16_t> unit) {
    return [=](const std::filesystem::path& file) {
        ts::TiffRecipe recipe;
        recipe.rows.assign(recipe.height, ts::Bytes(recipe.width, 100));
        recipe.resolution = resolution;
        recipe.resolution_unit = unit;
        ts::write_tiff(file, recipe);
    };
}

// The arguments are signed, as the fields in the BMP header are, so that the table can hold
// negative densities.
auto bmp(std::int32_t x, std::int32_t y) {
    return [=](const std::filesystem::path& file) {
        ts::write_bytes(file, ts::bmp_bytes(3, 2, x, y));
    };
}

// Expected values are worked out by hand: 118 dots per centimetre × 2.54 = 299.72, and 11811 per
// metre × 0.0254 = 299.9994. A source without a usable value lets the next one count, whatever the
// order of the segments: in jpeg_exif_before_photoshop the Photoshop segment is added first, yet
// EXIF wins.
const ResolutionCase resolution_cases[] = {
    // JPEG: JFIF density first, then EXIF, then the Photoshop resource.
    {"jpeg_jfif_inch", "a.jpg", jpeg(jfif(1, 300, 300)), 300, 300},
    {"jpeg_jfif_centimetre", "a.jpg", jpeg(jfif(2, 118, 59)), 299.72, 149.86},
    {"jpeg_jfif_non_square", "a.jpg", jpeg(jfif(1, 200, 100)), 200, 100},
    {"jpeg_jfif_aspect_ratio_is_no_resolution", "a.jpg", jpeg(jfif(0, 1, 1)), 0, 0},
    {"jpeg_jfif_aspect_ratio_then_exif", "a.jpg", jpeg(with(jfif(0, 1, 1), app1, exif(72, 72, 2))),
     72, 72},
    {"jpeg_jfif_before_exif", "a.jpg", jpeg(with(jfif(1, 150, 150), app1, exif(300, 300, 2))), 150,
     150},
    {"jpeg_jfif_zero_density_then_exif", "a.jpg",
     jpeg(with(jfif(1, 0, 0), app1, exif(240, 240, 2))), 240, 240},
    {"jpeg_exif_inch", "a.jpg", jpeg(with({}, app1, exif(300, 200, 2))), 300, 200},
    {"jpeg_exif_unit_absent_means_inch", "a.jpg",
     jpeg(with({}, app1, exif(300, 300, std::nullopt))), 300, 300},
    {"jpeg_exif_centimetre", "a.jpg", jpeg(with({}, app1, exif(100, 100, 3))), 254, 254},
    {"jpeg_exif_big_endian", "a.jpg", jpeg(with({}, app1, exif(240, 240, 2, 1, true))), 240, 240},
    {"jpeg_exif_fraction", "a.jpg", jpeg(with({}, app1, exif(14405, 14395, 2, 200))), 72.025,
     71.975},
    {"jpeg_exif_zero_denominator", "a.jpg", jpeg(with({}, app1, exif(300, 300, 2, 0))), 0, 0},
    {"jpeg_exif_no_unit_then_photoshop", "a.jpg",
     jpeg(with(with({}, app1, exif(300, 300, 1)), app13, ts::photoshop_payload(200, 200))), 200,
     200},
    {"jpeg_exif_before_photoshop", "a.jpg",
     jpeg(with(with({}, app13, ts::photoshop_payload(200, 200)), app1, exif(300, 300, 2))), 300,
     300},
    {"jpeg_exif_without_resolution_then_photoshop", "a.jpg",
     jpeg(with(with({}, app1, ts::exif_payload({false, {}, {}, 2})), app13,
               ts::photoshop_payload(96.5, 150))),
     96.5, 150},
    {"jpeg_photoshop_only", "a.jpg", jpeg(with({}, app13, ts::photoshop_payload(600, 600))), 600,
     600},
    {"jpeg_none", "a.jpg", jpeg({}), 0, 0},
    // PNG: pHYs in pixels per metre; unit 0 gives a pixel aspect only.
    {"png_metre", "a.png", png(1, 11811, 5906), 299.9994, 150.0124},
    {"png_dots_per_metre_kept_exact", "a.png", png(1, 1000, 1000), 25.4, 25.4},
    {"png_unknown_unit", "a.png", png(0, 2, 1), 0, 0},
    {"png_none", "a.png", png(-1, 0, 0), 0, 0},
    // TIFF: resolution with its unit (inches when the tag is absent); "no unit" gives none.
    {"tiff_inch", "a.tif", tiff(std::pair{300.0f, 600.0f}, RESUNIT_INCH), 300, 600},
    {"tiff_centimetre", "a.tif", tiff(std::pair{118.11f, 118.11f}, RESUNIT_CENTIMETER), 299.9994,
     299.9994},
    {"tiff_unit_absent_means_inch", "a.tif", tiff(std::pair{200.0f, 200.0f}, std::nullopt), 200,
     200},
    {"tiff_no_unit", "a.tif", tiff(std::pair{300.0f, 300.0f}, RESUNIT_NONE), 0, 0},
    {"tiff_fraction", "a.tif", tiff(std::pair{72.4f, 72.5f}, RESUNIT_INCH), 72.4, 72.5},
    {"tiff_small_fraction", "a.tif", tiff(std::pair{5.457f, 5.457f}, RESUNIT_INCH), 5.457, 5.457},
    {"tiff_none", "a.tif", tiff(std::nullopt, std::nullopt), 0, 0},
    // BMP: pixels per metre; zero and negative values are none.
    {"bmp_metre", "a.bmp", bmp(3780, 5669), 96.012, 143.9926},
    {"bmp_zero", "a.bmp", bmp(0, 0), 0, 0},
    {"bmp_negative", "a.bmp", bmp(-3780, 3780), 0, 96.012},
    {"bmp_absurd", "a.bmp", bmp(30000000, 3780), 0, 96.012},
};

class ResolutionRule : public testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionRule, GivesDotsPerInchAsTheFileStatesThem) {
    const ResolutionCase& c = GetParam();
    const ::testing_support::TempDir dir;
    const std::string file = (dir / c.file_name).string();
    c.write(file);
    Image image;
    ASSERT_TRUE(image.Load(file, 0));
    // The image object shows them as whole numbers; the header values keep them exact.
    EXPECT_EQ(image.GetXDPI(), std::lround(c.dpi_x));
    EXPECT_EQ(image.GetYDPI(), std::lround(c.dpi_y));
    const ImageInfo probed = probe_image(file);
    // The tolerance absorbs float storage such as 72.4f but is tighter than the 0.0006 between
    // 299.9994 and 300, so a header value rounded to a whole number fails.
    EXPECT_NEAR(probed.dpi_x, c.dpi_x, 0.0005);
    EXPECT_NEAR(probed.dpi_y, c.dpi_y, 0.0005);
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ResolutionRule, testing::ValuesIn(resolution_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace imaging
