// Bi-level TIFF frames in every photometric, fill order and compression: the bitmap always
// shows the file's picture with 0 = white, and the CCITT data kept for copying decodes to
// that same picture.
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "platform/tests/temp_dir.hpp"
#include "synthetic_files.hpp"
#include "test_support.hpp"

#include <tiffio.h>

namespace imaging {
namespace {

namespace ts = testing_support;

constexpr std::uint32_t width = 61; // not a multiple of 8
// With 8 rows per strip this gives strips of 8, 8 and 7 rows, with 5 it gives four full strips and
// one of 3, so the last strip is short in both cases.
constexpr std::uint32_t height = 23;

// The picture: a frame, a diagonal and a block, so that runs of every length occur.
bool is_black(std::uint32_t x, std::uint32_t y) {
    // The diagonal moves two pixels per row and ends at x = 44 on the bottom border. Row 10, for
    // example, is black at 0, 20, 31 to 49 and 60.
    return x == 0 || y == 0 || x == width - 1 || y == height - 1 || x == y * 2 ||
           (x > 30 && x < 50 && y > 5 && y < 15);
}

struct BilevelCase {
    const char* name;
    std::uint16_t photometric;
    std::uint16_t compression;
    // Zero except in some of the COMPRESSION_CCITTFAX3 cases, as the options apply to that
    // compression alone.
    std::uint32_t group3_options;
    std::uint16_t fill_order;
    std::uint32_t rows_per_strip; // 0: one strip
    int ccitt_k;                  // expected K of the kept CCITT data; 99: none kept
};

// GoogleTest finds this by its name and argument types, and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const BilevelCase& c, std::ostream* os) { *os << c.name; }

// K may be negative, zero or positive, so the mark for "nothing kept" is a number that no case
// expects as a K.
constexpr int none = 99;

// Group 3 data is expected to be kept even when split into strips, Group 4 data only when it is
// one strip. Each Group 4 strip starts again from an imaginary white line, so its rows cannot
// simply follow those of the strip before.
const BilevelCase bilevel_cases[] = {
    {"white_is_zero_uncompressed", PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, FILLORDER_MSB2LSB,
     0, none},
    {"black_is_zero_uncompressed", PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, FILLORDER_MSB2LSB,
     0, none},
    {"black_is_zero_packbits", PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 0, FILLORDER_MSB2LSB,
     0, none},
    {"white_is_zero_lzw_strips", PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 0, FILLORDER_MSB2LSB, 5,
     none},
    {"white_is_zero_g4", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0,
     -1},
    {"black_is_zero_g4", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0,
     -1},
    {"white_is_zero_g4_reversed_bits", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0,
     FILLORDER_LSB2MSB, 0, -1},
    {"white_is_zero_g4_strips", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB,
     8, none},
    {"white_is_zero_g3_1d", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, 0,
     0},
    {"white_is_zero_g3_1d_fill_bits", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3,
     GROUP3OPT_FILLBITS, FILLORDER_MSB2LSB, 0, 0},
    {"white_is_zero_g3_2d", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING,
     FILLORDER_MSB2LSB, 0, 4},
    {"black_is_zero_g3_2d_reversed_bits", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3,
     GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB, 0, 4},
    {"white_is_zero_g3_1d_strips", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 0,
     FILLORDER_MSB2LSB, 8, 0},
    {"black_is_zero_g3_2d_strips_reversed_bits", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3,
     GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB, 5, 4},
    {"white_is_zero_ccitt_rle", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB,
     0, none},
};

// Builds the same visible picture for every case; only the stored bit values and the way they are
// packed differ.
ts::TiffRecipe recipe_of(const BilevelCase& c) {
    ts::TiffRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = 1;
    recipe.photometric = c.photometric;
    recipe.compression = c.compression;
    recipe.group3_options = c.group3_options;
    recipe.fill_order = c.fill_order;
    recipe.rows_per_strip = c.rows_per_strip;
    const bool one_is_black = c.photometric == PHOTOMETRIC_MINISWHITE;
    for (std::uint32_t y = 0; y < height; ++y) {
        // 61 pixels need (61 + 7) / 8 = 8 bytes, which leaves 3 unused bits at the end. They stay
        // 0 in both photometrics, so they count as white in one and black in the other, and must
        // not show up in the picture.
        ts::Bytes row((width + 7) / 8, 0);
        // Sets the bit for black pixels when 1 means black, and for white pixels when 1 means
        // white. Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1. The high bit comes first here even
        // for the reversed fill order cases.
        for (std::uint32_t x = 0; x < width; ++x)
            if (is_black(x, y) == one_is_black)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        recipe.rows.push_back(row);
    }
    return recipe;
}

// A failed ASSERT leaves only this function, so the calling test continues after it.
void expect_picture(const Bitmap& bitmap) {
    ASSERT_EQ(bitmap.bits_per_pixel, 1);
    ASSERT_EQ(bitmap.width, static_cast<int>(width));
    ASSERT_EQ(bitmap.height, static_cast<int>(height));
    // Checked before the two entries are indexed below.
    ASSERT_EQ(bitmap.palette.size(), 2U);
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{255, 255, 255}));
    EXPECT_EQ(bitmap.palette[1], (PaletteEntry{0, 0, 0}));
    // Comparing the first component is enough, since the palette has just been checked to hold
    // pure white and pure black. ASSERT stops at the first wrong pixel instead of reporting up to
    // 61 * 23 = 1403 of them.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(ts::pixel_rgb(bitmap, int(x), int(y))[0], is_black(x, y) ? 0 : 255)
                << x << "," << y;
}

class BilevelTiff : public testing::TestWithParam<BilevelCase> {};

// Checks each case twice: the loaded bitmap must show the picture, and CCITT data, where kept,
// must show it again after being wrapped in a second file.
TEST_P(BilevelTiff, ShowsThePictureWithWhiteAtZero) {
    const BilevelCase& c = GetParam();
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "fax.tif").string();
    ts::write_tiff(file, recipe_of(c));

    Image image;
    ASSERT_TRUE(image.Load(file, 0));
    EXPECT_EQ(image.GetBpp(), 1);
    ASSERT_EQ(image.GetPalette().size(), 2U);
    // Page generation inverts a bi-level TIFF whose palette starts with black; the kit's
    // never does, so no picture is turned negative.
    EXPECT_EQ(image.GetPalette()[0], (PaletteEntry{255, 255, 255}));
    const Bitmap bitmap = image.MakeBitmap();
    expect_picture(bitmap);

    // The remaining checks read the kept data, so a case that expects none ends here.
    if (c.ccitt_k == none) {
        EXPECT_EQ(bitmap.ccitt, nullptr);
        return;
    }
    ASSERT_NE(bitmap.ccitt, nullptr);
    const CcittSource& ccitt = *bitmap.ccitt;
    EXPECT_EQ(ccitt.k, c.ccitt_k);
    EXPECT_EQ(ccitt.width, static_cast<int>(width));
    EXPECT_EQ(ccitt.height, static_cast<int>(height));
    // True goes with PHOTOMETRIC_MINISBLACK, and the copy below turns it back into that
    // photometric, so the two mappings must agree.
    EXPECT_EQ(ccitt.black_is_1, c.photometric == PHOTOMETRIC_MINISBLACK);

    // The kept data, wrapped as it is into a new file with the parameters it states, shows
    // the same picture.
    ts::TiffRecipe copy;
    copy.width = width;
    copy.height = height;
    copy.bits = 1;
    copy.photometric = ccitt.black_is_1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    // The sign of K picks the coding: -1 gives Group 4, 0 gives one-dimensional Group 3, and 4
    // gives Group 3 with the two-dimensional option. The case's fill bits option is not passed on,
    // so such data has to decode without it.
    copy.compression = ccitt.k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3;
    copy.group3_options = ccitt.k > 0 ? GROUP3OPT_2DENCODING : 0;
    // All kept bytes go in as one strip, also for cases whose first file had several. The fill
    // order is left at the recipe's default, whatever the case used.
    copy.raw_strip = ccitt.bytes;
    const std::string copied = (dir / "copy.tif").string();
    ts::write_tiff(copied, copy);
    expect_picture(decode_image(copied).bitmap);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BilevelTiff, testing::ValuesIn(bilevel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A palette frame whose two colours are black and white is shown the same way.
TEST(BilevelTiff, BlackAndWhitePaletteBecomesWhiteAtZero) {
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "palette.tif").string();
    TIFF* t = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8U);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1U);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // One bit per sample means two entries per channel, on TIFF's 16-bit scale: index 0 is black
    // and index 1 is white.
    std::uint16_t red[] = {0, 65535}, green[] = {0, 65535}, blue[] = {0, 65535};
    TIFFSetField(t, TIFFTAG_COLORMAP, red, green, blue);
    // 0xF0 gives the first four pixels index 1, white in this colour map, and the last four index
    // 0, black.
    std::uint8_t row[] = {0xF0}; // black black black black white white white white
    TIFFWriteScanline(t, row, 0, 0);
    // Closing writes the directory, without which the file could not be loaded below.
    TIFFClose(t);

    Image image;
    ASSERT_TRUE(image.Load(file, 0));
    ASSERT_EQ(image.GetBpp(), 1);
    // The file's colour map starts with black, so loading has to swap the two entries.
    EXPECT_EQ(image.GetPalette()[0], (PaletteEntry{255, 255, 255}));
    const Bitmap bitmap = image.MakeBitmap();
    // Swapping the palette alone would show the picture as a negative; this passes only if the
    // pixel indices were inverted along with it.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(ts::pixel_rgb(bitmap, x, 0)[0], x < 4 ? 255 : 0) << x;
}

} // namespace
} // namespace imaging
