// Bitmaps without their file header, as metafile records carry them: the reading options a
// player needs (straight opacity, forgiven damage, transparent RLE skips, colour tables of
// palette indices, 24-bit results) against the strict reading of BMP files.
#include "imaging/bmp_decoder.hpp"
#include "imaging/image_error.hpp"
#include "test_support.hpp"

#include <png.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v with its lowest byte first, as BMP headers need on any host: 0x00FF0000 becomes 00 00
// FF 00. The four bytes must already exist in b; nothing is appended.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BITMAPINFOHEADER of `size` bytes followed by `table` (colours as 0x00RRGGBB, or masks).
Bytes info(int width, int height, int bpp, std::uint32_t compression,
           const std::vector<std::uint32_t>& table = {}, std::uint32_t colours_used = 0,
           std::uint32_t size = 40) {
    // All bytes start as zero, so header fields not written below stay 0. Two table entries after
    // a 40-byte header give 48 bytes.
    Bytes b(size + 4 * table.size(), 0);
    put32(b, 0, size);
    // The cast keeps the bit pattern of negative numbers. A height of -3 is stored as 0xFFFFFFFD,
    // the BMP way of marking rows that run from the top down.
    put32(b, 4, static_cast<std::uint32_t>(width));
    put32(b, 8, static_cast<std::uint32_t>(height));
    // The plane count, which BMP fixes at 1; two cases below overwrite this byte with 2.
    b[12] = 1;
    b[14] = static_cast<std::uint8_t>(bpp);
    put32(b, 16, compression);
    // Independent of the table's real length, so a case can declare two colours and supply one, as
    // colour_table_cut_short_gives_black does.
    put32(b, 32, colours_used);
    // Written with the low byte first, 0xFF0000 becomes the file's order of blue 0, green 0, red
    // 255 and an unused 0. Masks are plain 32-bit numbers and need the same order.
    for (std::size_t i = 0; i < table.size(); ++i)
        put32(b, size + 4 * i, table[i]);
    return b;
}

// A 2 × 1 RGBA PNG: opaque red, half-transparent blue.
Bytes small_png() {
    png_image image;
    // libpng's simplified interface expects the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call then writes into a
    // buffer of that size. The row stride of 0 stands for tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr));
    // The second call stores the number of bytes really written in size, so any surplus is cut
    // off.
    out.resize(size);
    return out;
}

// The lenient settings as a set. Many cases below run the same bytes once with default options and
// once with these, so a difference in result comes from the options alone.
DibOptions player() {
    DibOptions o;
    o.alpha = AlphaUse::ignore;
    o.forgiving = true;
    o.skipped_transparent = true;
    o.rgb = true;
    return o;
}
// Takes its argument by value, so the options passed in are not changed.
DibOptions with_straight_alpha(DibOptions o) {
    o.alpha = AlphaUse::straight;
    return o;
}

struct Rgba {
    std::uint8_t r, g, b;
    // An int, because -1 is needed beside the full range 0 to 255.
    int a; // -1: no alpha plane
};

// A row has one of two outcomes: with error set, the fields after it are not looked at; otherwise
// they describe the bitmap.
struct DibCase {
    const char* name;
    Bytes info;
    // Uncompressed rows are stored bottom row first and padded to four bytes, the reverse of the
    // order used in pixels.
    Bytes bits;
    DibOptions options;
    std::optional<ImageErrc> error; // refused with this code
    int bpp = 24;                   // of the result
    // A successful case needs exactly width × height entries. The first one's a decides for the
    // whole bitmap whether an alpha plane is expected.
    std::vector<Rgba> pixels = {};  // row by row from the top
};

void PrintTo(const DibCase& c, std::ostream* os) { *os << c.name; }

// Index 0 is red and index 1 green. This has to stand above dib_cases, because objects in one
// source file are initialised in order and the table copies it.
const std::vector<std::uint32_t> red_green = {0xFF0000, 0x00FF00};
// RLE8, 3 × 2: row 1 (bottom) one pixel of index 1, then a skip of one right and one up, one
// pixel of index 0, end of bitmap.
const Bytes rle_with_skip = {1, 1, 0, 2, 1, 1, 1, 0, 0, 1};

// In the skip cases the bottom row gets green at x = 0, the skip moves from x = 1 to x = 2 one row
// up, and red lands there. Seen from the top that is skip, skip, red, then green, skip, skip. The
// composited PNG pixel comes from blue with alpha 128: red and green become 255 - 128 = 127.
const DibCase dib_cases[] = {
    {"rle_skips_keep_index_0",
     info(3, 2, 8, 1, red_green, 2),
     rle_with_skip,
     {},
     {},
     8,
     {{255, 0, 0, -1},
      {255, 0, 0, -1},
      {255, 0, 0, -1},
      {0, 255, 0, -1},
      {255, 0, 0, -1},
      {255, 0, 0, -1}}},
    {"rle_skips_are_transparent_white",
     info(3, 2, 8, 1, red_green, 2),
     rle_with_skip,
     player(),
     {},
     24,
     {{255, 255, 255, 0},
      {255, 255, 255, 0},
      {255, 0, 0, 255},
      {0, 255, 0, 255},
      {255, 255, 255, 0},
      {255, 255, 255, 0}}},
    {"rle_run_past_the_row_refused",
     info(2, 1, 8, 1, red_green, 2),
     {3, 1, 0, 1},
     {},
     ImageErrc::corrupt},
    {"rle_run_past_the_row_cut",
     info(2, 1, 8, 1, red_green, 2),
     {3, 1, 0, 1},
     player(),
     {},
     24,
     {{0, 255, 0, 255}, {0, 255, 0, 255}}},
    {"rle_data_ending_early_refused",
     info(2, 1, 8, 1, red_green, 2),
     {1, 1},
     {},
     ImageErrc::corrupt},
    {"rle_data_ending_early_leaves_the_rest_skipped",
     info(2, 1, 8, 1, red_green, 2),
     {1, 1},
     player(),
     {},
     24,
     {{0, 255, 0, 255}, {255, 255, 255, 0}}},
    {"fourth_byte_is_no_opacity_in_a_file",
     info(1, 1, 32, 0),
     {10, 20, 30, 0},
     {},
     {},
     24,
     {{30, 20, 10, -1}}},
    {"fourth_byte_is_straight_opacity_for_the_player",
     info(1, 1, 32, 0),
     {10, 20, 30, 64},
     with_straight_alpha(player()),
     {},
     24,
     {{30, 20, 10, 64}}},
    {"alpha_mask_composited_in_a_file",
     info(1, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
     {0, 0, 0, 0},
     {},
     {},
     24,
     {{255, 255, 255, 0}}},
    {"alpha_mask_ignored_by_a_plain_copy",
     info(1, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
     {0, 0, 0, 0},
     player(),
     {},
     24,
     {{0, 0, 0, -1}}},
    {"colour_table_cut_short_gives_black",
     info(2, 1, 8, 0, {0xFF0000}, 2),
     {0, 1, 0, 0},
     player(),
     {},
     24,
     {{255, 0, 0, -1}, {0, 0, 0, -1}}},
    {"index_past_the_table_refused",
     info(2, 1, 8, 0, red_green, 2),
     {0, 5, 0, 0},
     {},
     ImageErrc::corrupt},
    {"index_past_the_table_is_black",
     info(2, 1, 8, 0, red_green, 2),
     {0, 5, 0, 0},
     player(),
     {},
     24,
     {{255, 0, 0, -1}, {0, 0, 0, -1}}},
    {"last_row_without_padding_refused",
     info(1, 2, 24, 0),
     {1, 2, 3, 0, 4, 5, 6},
     {},
     ImageErrc::corrupt},
    {"last_row_without_padding_read",
     info(1, 2, 24, 0),
     {1, 2, 3, 0, 4, 5, 6},
     player(),
     {},
     24,
     {{6, 5, 4, -1}, {3, 2, 1, -1}}},
    {"mask_of_scattered_bits_refused",
     info(1, 1, 16, 3, {0x5, 0xF0, 0xF00}),
     {0xFF, 0xFF},
     {},
     ImageErrc::corrupt},
    {"plane_count_of_two_refused",
     [] {
         Bytes b = info(1, 1, 24, 0);
         b[12] = 2;
         return b;
     }(),
     {1, 2, 3, 0},
     {},
     ImageErrc::corrupt},
    {"plane_count_of_two_forgiven",
     [] {
         Bytes b = info(1, 1, 24, 0);
         b[12] = 2;
         return b;
     }(),
     {1, 2, 3, 0},
     player(),
     {},
     24,
     {{3, 2, 1, -1}}},
    {"png_composited_in_a_file",
     info(2, 1, 0, 5),
     small_png(),
     {},
     {},
     24,
     {{255, 0, 0, 255}, {127, 127, 255, 128}}},
    {"png_straight_for_the_player",
     info(2, 1, 0, 5),
     small_png(),
     with_straight_alpha(player()),
     {},
     24,
     {{255, 0, 0, 255}, {0, 0, 255, 128}}},
};

// Names the parameterised suite; the plain TESTs at the end share the name but not this class.
class DibReading : public testing::TestWithParam<DibCase> {};

TEST_P(DibReading, ReadsAsTheOptionsSay) {
    const DibCase& c = GetParam();
    if (c.error) {
        try {
            // Expected to throw, so the failure on the next line is reached only if the data was
            // accepted. An exception of another type is not caught here and fails the test through
            // GoogleTest.
            decode_dib(c.info, c.bits, c.options, {});
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code(), *c.error) << error.what();
        }
        // A refused case has no bitmap to compare.
        return;
    }
    const Bitmap bitmap = decode_dib(c.info, c.bits, c.options, {}).bitmap;
    ASSERT_EQ(bitmap.bits_per_pixel, c.bpp);
    // Guards the indexing of c.pixels in the loops.
    ASSERT_EQ(std::size_t(bitmap.width) * bitmap.height, c.pixels.size());
    const bool alpha = c.pixels.front().a >= 0;
    // The plane must be absent as well as present when expected: an unwanted one fails too.
    ASSERT_EQ(bitmap.alpha.empty(), !alpha);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const Rgba& want = c.pixels[std::size_t(y) * bitmap.width + x];
            const auto rgb = testing_support::pixel_rgb(bitmap, x, y);
            // Colours may differ by 1, which covers rounding when alpha is blended; alpha itself
            // must match exactly.
            EXPECT_NEAR(rgb[0], want.r, 1);
            EXPECT_NEAR(rgb[1], want.g, 1);
            EXPECT_NEAR(rgb[2], want.b, 1);
            // Without a plane the vector is empty and must not be indexed.
            if (alpha) {
                EXPECT_EQ(bitmap.alpha[std::size_t(y) * bitmap.width + x], want.a);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, DibReading, testing::ValuesIn(dib_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DibReading, ColourTableOfPaletteIndices) {
    const std::vector<PaletteEntry> logical = {{1, 2, 3}, {40, 50, 60}};
    DibOptions options = player();
    options.palette_indices = true;
    options.logical_palette = logical;
    // Two 16-bit entries: logical index 1, and 7 (past the palette: the grey of its value).
    Bytes header = info(2, 1, 8, 0, {}, 2);
    // Appended by hand because info() writes four bytes per entry, while these entries have two,
    // low byte first.
    header.insert(header.end(), {1, 0, 7, 0});
    // Pixel 0 uses entry 0, which names logical colour 1, so 40, 50, 60. Pixel 1 uses entry 1,
    // whose value 7 lies past the two logical colours and gives 7, 7, 7. The last two bytes pad
    // the row to four.
    const Bitmap bitmap = decode_dib(header, Bytes{0, 1, 0, 0}, options, {}).bitmap;
    ASSERT_EQ(bitmap.bits_per_pixel, 24);
    EXPECT_EQ(testing_support::pixel_rgb(bitmap, 0, 0), (std::array<std::uint8_t, 3>{40, 50, 60}));
    EXPECT_EQ(testing_support::pixel_rgb(bitmap, 1, 0), (std::array<std::uint8_t, 3>{7, 7, 7}));
}

TEST(DibReading, FormatOfTheHeader) {
    const auto format = dib_format(info(5, -3, 4, 2));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->width, 5);
    // The height comes back without its sign, so -3 in the header reads as 3.
    EXPECT_EQ(format->height, 3);
    EXPECT_EQ(format->bits_per_pixel, 4);
    EXPECT_EQ(format->compression, 2U);
    // Eight bytes are shorter than even the smallest BMP header of 12; the answer is an empty
    // result.
    EXPECT_FALSE(dib_format(Bytes(8, 0)));
    Bytes too_long = info(1, 1, 24, 0);
    put32(too_long, 0, 124); // a V5 header in 40 bytes
    EXPECT_FALSE(dib_format(too_long));
}

} // namespace
} // namespace imaging
