// JPEG data in place of a bitmap's pixels: decoded by the image kit into the 24-bit colour the
// player draws, with the data kept for a PDF writer to copy; damaged data refuses the record
// and playback goes on.

#include "metafile/tests/record_writer.hpp"
#include "pdf/jpeg_encoder.hpp"
#include "pdf/play_metafile.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace emf_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 16 × 8 bitmap of one colour, as 24-bit colour or as 8-bit grey.
imaging::Bitmap plain_bitmap(bool grey, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    imaging::Bitmap bitmap;
    bitmap.width = 16;
    bitmap.height = 8;
    if (grey) {
        bitmap.bits_per_pixel = 8;
        // An identity palette makes a pixel's index its grey level, so the fill value r is also
        // the expected grey; g and b are not used in this branch.
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            bitmap.palette.push_back({v, v, v});
        }
        bitmap.stride = 16;
        bitmap.pixels.assign(16 * 8, r);
    } else {
        bitmap.bits_per_pixel = 24;
        bitmap.stride = 48;
        for (int i = 0; i < 16 * 8; ++i) {
            // Pixels are stored red first here, while the 24-bit rows given to make_dib elsewhere
            // are blue first.
            bitmap.pixels.insert(bitmap.pixels.end(), {r, g, b});
        }
    }
    return bitmap;
}

// A metafile whose one StretchDIBits record carries `jpeg`, followed by a line.
Bytes picture_with_jpeg(const Bytes& jpeg) {
    testing_support::TempDir dir;
    {
        // The inner scope destroys the writer before the file is read back.
        RecordWriter w(dir / "m.emf");
        // The bit count is 0 because a JPEG states its own depth; the header still carries the 16
        // × 8 size.
        Dib dib = make_dib(16, 8, 0, U_BI_JPEG, {}, jpeg);
        w.add(U_EMRSTRETCHDIBITS_set(U_RECTL{0, 0, -1, -1}, {10, 10}, {32, 16}, {0, 0}, {16, 8},
                                     U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                     static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
        // The picture ends at y = 26, so this line at y = 100 is separate from it and shows
        // whether playback went past the bitmap record.
        const U_POINTL line[] = {{10, 100}, {200, 100}};
        w.add(U_EMRPOLYLINE_set(U_RECTL{0, 0, -1, -1}, 2, line));
        w.finish();
    }
    return read_file(dir / "m.emf");
}

// The fill colour is also the expected decoded colour, and components is the channel count the
// kept JPEG data must report.
struct JpegCase {
    const char* name;
    bool grey;
    std::uint8_t r, g, b;
    int components;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class EmbeddedJpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(EmbeddedJpeg, DrawsItsColoursAndKeepsTheData) {
    const JpegCase& c = GetParam();
    // One flat colour at quality 90 loses little, which is why a tolerance of 6 per channel is
    // enough below.
    const Bytes jpeg = pdf::encode_jpeg(plain_bitmap(c.grey, c.r, c.g, c.b), 90);
    MiniPdfSink sink;
    const auto playback =
        pdf::emf::play_metafile_bytes(picture_with_jpeg(jpeg), sink, {0, 0, 1, 1, 240});
    EXPECT_TRUE(playback.report.completed) << playback.report.error;
    EXPECT_EQ(playback.report.refused_records, 0U);
    ASSERT_EQ(sink.image_count(), 1U);
    const imaging::Bitmap& image = sink.image(0);
    // These checks are fatal because the pointer arithmetic below relies on three bytes per pixel
    // and on row 4, column 8 existing.
    ASSERT_EQ(image.bits_per_pixel, 24);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    const std::uint8_t* px = image.row(4) + 8 * 3;
    EXPECT_NEAR(px[0], c.r, 6);
    // A grey JPEG is expected to arrive expanded to 24 bits, with the one grey value in all three
    // channels.
    EXPECT_NEAR(px[1], c.grey ? c.r : c.g, 6);
    EXPECT_NEAR(px[2], c.grey ? c.r : c.b, 6);
    ASSERT_TRUE(image.jpeg);
    // The record pads the data to whole 32-bit words.
    ASSERT_GE(image.jpeg->bytes.size(), jpeg.size());
    // Padding to a multiple of four adds at most three bytes: 701 bytes would become 704.
    EXPECT_LE(image.jpeg->bytes.size(), jpeg.size() + 3);
    // The three-iterator std::equal reads jpeg.size() bytes from the kept data, so the size check
    // above has to come first.
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), image.jpeg->bytes.begin()));
    EXPECT_EQ(image.jpeg->components, c.components);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmbeddedJpeg,
                         testing::Values(JpegCase{"colour", false, 200, 40, 90, 3},
                                         JpegCase{"grey", true, 150, 150, 150, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedJpegData, DamagedDataRefusesTheRecordAndPlaybackGoesOn) {
    Bytes jpeg = pdf::encode_jpeg(plain_bitmap(false, 1, 2, 3), 90);
    jpeg.resize(jpeg.size() / 3);
    // Two kinds of damage: the first 20 bytes of a real JPEG, and a four-byte stub.
    for (const Bytes& bad : {Bytes(jpeg.begin(), jpeg.begin() + 20), Bytes{0xFF, 0xD8, 1, 2}}) {
        MiniPdfSink sink;
        const auto playback =
            pdf::emf::play_metafile_bytes(picture_with_jpeg(bad), sink, {0, 0, 1, 1, 240});
        EXPECT_TRUE(playback.report.completed) << playback.report.error;
        EXPECT_EQ(playback.report.refused_records, 1U);
        EXPECT_EQ(sink.image_count(), 0U);
        // " l" is PDF's line operator, and the sink ends each appended piece with a newline.
        EXPECT_NE(sink.content().find(" l\n"), std::string::npos) << "the line after it is drawn";
    }
}

} // namespace
} // namespace emf_testing
