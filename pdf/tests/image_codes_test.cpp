// Each image compression code with each kind of bitmap, judged by three readers: qpdf finds
// nothing wrong, pdfimages names the filter and colour space, MuPDF draws the source's pixels
// and poppler renders the page.

#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using imaging::Bitmap;

// Writes one small generated bitmap per case into a PDF and compares what outside tools report and
// draw with the case's expected answers. A row of image_cases holds a factory for the bitmap, the
// compression code and resolution to write with, and the filter, colour space and tolerance to
// expect. The parameterised test builds the bitmap, writes the file into the fixture's temporary
// folder and then runs the readers on it in turn. Writing has to succeed first, because the later
// checks read that file. Where a code does not suit the bitmap, the row expects flate output, not
// an error.
constexpr int width = 203; // not a multiple of 8: row padding must not show
constexpr int height = 61;

// Every channel stays in range over the whole picture, so no cast wraps: red reaches 253 at x =
// 202, green 250 at y = 60, and blue runs from 113 to 178.
Colour smooth(int x, int y) {
    return {static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height),
            static_cast<std::uint8_t>(128 + (x - y) / 4)};
}

// The casts wrap modulo 256, so entry 7 has red 259 - 256 = 3. Since 37 is odd, all 256 entries
// still get different reds.
std::vector<Colour> colour_palette(int entries) {
    std::vector<Colour> palette;
    for (int i = 0; i < entries; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 37),
                           static_cast<std::uint8_t>(255 - i * 11),
                           static_cast<std::uint8_t>(i * 97)});
    return palette;
}

const Colour black{0, 0, 0};
const Colour white{255, 255, 255};
const Colour navy{0, 0, 128};
const Colour yellow{255, 230, 0};

// The order of the palette decides which colour index 0 means, so swapping the two colours inverts
// the picture while the indices stay the same.
Bitmap bilevel(std::vector<Colour> palette) {
    return palette_bitmap(width, height, 1, std::move(palette), bilevel_pattern,
                          /*extra_stride=*/3);
}

struct ImageCase {
    const char* name;
    // A function and not a finished bitmap, so the static table stays cheap and a bitmap exists
    // only while its test runs.
    std::function<Bitmap()> make;
    int code;
    int dpi;
    const char* enc;   // filter as pdfimages names it
    const char* color; // colour space as pdfimages names it
    int tolerance;     // largest channel difference allowed in the drawing (0: exact)
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

const ImageCase image_cases[] = {
    {"flate_rgb", [] { return rgb_bitmap(width, height, smooth, 5); }, 0, 96, "image", "rgb", 0},
    {"flate_grey8",
     [] {
         // x + y reaches 262, so all 256 greys occur and the ramp wraps once near the far corner.
         return palette_bitmap(width, height, 8, grey_ramp(8),
                               [](int x, int y) { return (x + y) % 256; });
     },
     0, 72, "image", "gray", 0},
    {"flate_grey4",
     [] {
         return palette_bitmap(
             width, height, 4, grey_ramp(4), [](int x, int) { return x % 16; }, 1);
     },
     0, 150, "image", "gray", 0},
    {"flate_palette8",
     [] {
         return palette_bitmap(width, height, 8, colour_palette(256),
                               [](int x, int y) { return (x * y) % 256; });
     },
     0, 300, "image", "index", 0},
    {"flate_palette4_short",
     [] {
         // Only 11 of the 16 values that 4 bits can hold have a palette entry; the modulo keeps
         // each index below 11.
         return palette_bitmap(width, height, 4, colour_palette(11),
                               [](int x, int y) { return (x + 2 * y) % 11; });
     },
     0, 72, "image", "index", 0},
    {"flate_bilevel_black_first",
     [] {
         return bilevel({black, white});
     },
     0, 96, "image", "gray", 0},
    {"flate_bilevel_white_first",
     [] {
         return bilevel({white, black});
     },
     0, 96, "image", "gray", 0},
    {"flate_bilevel_coloured",
     [] {
         return bilevel({navy, yellow});
     },
     0, 96, "image", "index", 0},
    {"jpeg_encoded_rgb", [] { return rgb_bitmap(width, height, smooth); }, 1, 72, "jpeg", "rgb",
     10},
    {"jpeg_encoded_grey_palette",
     [] { return palette_bitmap(width, height, 8, grey_ramp(8), [](int x, int) { return x; }); }, 1,
     72, "jpeg", "gray", 6},
    {"jpeg_encoded_colour_palette",
     [] {
         // Thirteen flat bands, each 16 pixels wide, using entries 0 to 12. JPEG stores no
         // palette, hence rgb, and neighbouring bands differ sharply, hence a wider tolerance than
         // the smooth picture has.
         return palette_bitmap(width, height, 8, colour_palette(256),
                               [](int x, int) { return x / 16; });
     },
     1, 72, "jpeg", "rgb", 40},
    {"jpeg_on_bilevel_gives_flate",
     [] {
         return bilevel({white, black});
     },
     1, 72, "image", "gray", 0},
    {"g3_1d_black_first",
     [] {
         return bilevel({black, white});
     },
     2, 72, "ccitt", "gray", 0},
    {"g3_1d_white_first",
     [] {
         return bilevel({white, black});
     },
     2, 200, "ccitt", "gray", 0},
    {"g3_1d_coloured",
     [] {
         return bilevel({navy, yellow});
     },
     2, 72, "ccitt", "index", 0},
    {"g3_2d_black_first",
     [] {
         return bilevel({black, white});
     },
     3, 72, "ccitt", "gray", 0},
    {"g3_2d_white_first",
     [] {
         return bilevel({white, black});
     },
     3, 300, "ccitt", "gray", 0},
    {"g3_2d_coloured",
     [] {
         // Yellow comes first here, while the other coloured rows put navy first.
         return bilevel({yellow, navy});
     },
     3, 72, "ccitt", "index", 0},
    {"g4_black_first",
     [] {
         return bilevel({black, white});
     },
     4, 72, "ccitt", "gray", 0},
    {"g4_white_first",
     [] {
         return bilevel({white, black});
     },
     4, 96, "ccitt", "gray", 0},
    {"g4_coloured",
     [] {
         return bilevel({navy, yellow});
     },
     4, 72, "ccitt", "index", 0},
    {"ccitt_on_colour_gives_flate", [] { return rgb_bitmap(width, height, smooth); }, 4, 72,
     "image", "rgb", 0},
    {"ccitt_on_grey_gives_flate",
     [] { return palette_bitmap(width, height, 8, grey_ramp(8), [](int x, int) { return x; }); }, 2,
     72, "image", "gray", 0},
};

class ImageCodes : public testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    }
    testing_support::TempDir folder_;
};

TEST_P(ImageCodes, ReadersShowTheSourcePixels) {
    const ImageCase& c = GetParam();
    const Bitmap bitmap = c.make();
    const auto file = folder_ / "image.pdf";
    std::string error;
    ASSERT_EQ(write_image_document(file, bitmap, c.code, c.dpi, {}, &error), pdf::Status::ok)
        << error;

    const CheckResult check = qpdf_check(file);
    EXPECT_TRUE(check.clean) << check.output;

    const auto images = pdfimages_list(file);
    // Fatal, because the checks below index images[0].
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].enc, c.enc);
    EXPECT_EQ(images[0].color, c.color);
    EXPECT_EQ(images[0].width, width);
    EXPECT_EQ(images[0].height, height);

    // Drawing at the resolution the image was written with puts one image pixel on one page pixel;
    // at another one, resampling would spoil the comparison.
    const Raster drawn = mutool_render(file, 1, c.dpi);
    EXPECT_EQ(differing_pixels(drawn, expected_raster(bitmap), c.tolerance), 0u);
    EXPECT_TRUE(pdftoppm_renders(file, c.dpi));
}

INSTANTIATE_TEST_SUITE_P(EveryCode, ImageCodes, testing::ValuesIn(image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
