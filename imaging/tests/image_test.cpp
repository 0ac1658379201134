// The Image object as the survey, page generation and preview use it.
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "imaging/image_type.hpp"
#include "imaging/jpeg_header.hpp"
#include "platform/tests/temp_dir.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace imaging {
namespace {

using testing_support::pixel_rgb;
using testing_support::testdata_dir;

std::string data(const char* relative) { return (testdata_dir() / relative).string(); }

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageFrames, EachFrameLoadsOnItsOwn) {
    SKIP_WITHOUT_TESTDATA();
    struct Frame {
        std::uint32_t width, height;
        int bpp, dpi;
    };
    // Three pages with different size, depth and resolution.
    const Frame frames[] = {{184, 808, 1, 150}, {149, 140, 4, 96}, {128, 128, 8, 300}};
    Image image;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        image.SetFrame(i);
        ASSERT_TRUE(image.Load(data("tiff/libtiff.net/multipage.tif"), image_type_tiff));
        EXPECT_EQ(image.GetNumFrames(), 3);
        EXPECT_EQ(image.GetWidth(), frames[i].width);
        EXPECT_EQ(image.GetHeight(), frames[i].height);
        EXPECT_EQ(image.GetBpp(), frames[i].bpp);
        EXPECT_EQ(image.GetXDPI(), frames[i].dpi);
    }
    image.SetFrame(3);
    EXPECT_FALSE(image.Load(data("tiff/libtiff.net/multipage.tif"), 0));
    EXPECT_EQ(image.GetWidth(), 0U);
    EXPECT_EQ(image.GetNumFrames(), 0);
    // Formats without frames have only frame 0.
    image.SetFrame(1);
    EXPECT_FALSE(image.Load(data("png/pngsuite/basn2c08.png"), 0));
}

struct TypeCase {
    const char* name;
    const char* path;
    int type;
    bool loads;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

const TypeCase type_cases[] = {
    {"png_detected", "png/pngsuite/basn2c08.png", 0, true},
    {"png_as_png", "png/pngsuite/basn2c08.png", image_type_png, true},
    {"png_as_jpeg", "png/pngsuite/basn2c08.png", image_type_jpeg, false},
    {"jpeg_as_jpeg", "jpeg/libjpeg-turbo/testorig.jpg", image_type_jpeg, true},
    {"jpeg_as_tiff", "jpeg/libjpeg-turbo/testorig.jpg", image_type_tiff, false},
    {"tiff_as_tiff", "tiff/libtiff/rgb-3c-8b.tiff", image_type_tiff, true},
    {"bmp_as_bmp", "bmp/bmpsuite-g/rgb24.bmp", image_type_bmp, true},
    {"bmp_as_png", "bmp/bmpsuite-g/rgb24.bmp", image_type_png, false},
    {"unknown_type_code", "bmp/bmpsuite-g/rgb24.bmp", 2, false},
    {"metafile", "emf/pillow/drawing.emf", 0, false},
    {"missing_file", "png/no-such-file.png", 0, false},
    {"folder", "png", 0, false},
};

class ImageType : public testing::TestWithParam<TypeCase> {};

TEST_P(ImageType, LoadsOnlyAsItsOwnFormat) {
    SKIP_WITHOUT_TESTDATA();
    const TypeCase& c = GetParam();
    Image image;
    EXPECT_EQ(image.Load(data(c.path), c.type), c.loads);
    if (c.loads) {
        EXPECT_NE(image.GetType(), image_type_unknown);
        EXPECT_GT(image.GetWidth(), 0U);
    } else {
        EXPECT_EQ(image.GetType(), image_type_unknown);
        EXPECT_EQ(image.GetWidth(), 0U);
        EXPECT_EQ(image.GetBpp(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ImageType, testing::ValuesIn(type_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageDetection, ContentDecidesNotTheName) {
    SKIP_WITHOUT_TESTDATA();
    const ::testing_support::TempDir dir;
    const struct {
        const char* source;
        const char* name;
        int type;
    } cases[] = {{"png/pngsuite/basn2c08.png", "photo.jpg", image_type_png},
                 {"jpeg/libjpeg-turbo/testorig.jpg", "scan.tif", image_type_jpeg},
                 {"tiff/libtiff/rgb-3c-8b.tiff", "picture.bmp", image_type_tiff},
                 {"bmp/bmpsuite-g/rgb24.bmp", "no_extension", image_type_bmp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir / c.name;
        std::filesystem::copy_file(data(c.source), target);
        Image image;
        ASSERT_TRUE(image.Load(target.string(), 0));
        EXPECT_EQ(image.GetType(), c.type);
    }
}

TEST(ImageLoad, FailedLoadClearsThePreviousImage) {
    SKIP_WITHOUT_TESTDATA();
    Image image;
    ASSERT_TRUE(image.Load(data("bmp/bmpsuite-g/pal8.bmp"), 0));
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_FALSE(image.Load(data("broken/bmp/bmpsuite-b/shortfile.bmp"), 0));
    EXPECT_EQ(image.GetWidth(), 0U);
    EXPECT_EQ(image.GetHeight(), 0U);
    EXPECT_EQ(image.GetBpp(), 0);
    EXPECT_EQ(image.GetXDPI(), 0);
    EXPECT_TRUE(image.GetPalette().empty());
    EXPECT_FALSE(image.Negative());
    // The same object loads again.
    EXPECT_TRUE(image.Load(data("bmp/bmpsuite-g/pal8.bmp"), 0));
    image.Destroy();
    EXPECT_EQ(image.GetWidth(), 0U);
    EXPECT_EQ(image.MakeBitmap().pixels.size(), 0U);
}

// Negative shows every pixel in its opposite colour, whatever the depth, and keeps the data
// meant for copying the coded stream consistent with the picture.
TEST(ImageNegative, InvertsEveryColour) {
    SKIP_WITHOUT_TESTDATA();
    const char* files[] = {"bmp/bmpsuite-g/pal1.bmp",         "bmp/bmpsuite-g/pal4.bmp",
                           "png/pngsuite/basn0g08.png",       "bmp/bmpsuite-g/rgb24.bmp",
                           "jpeg/libjpeg-turbo/testorig.jpg", "tiff/pillow/g4-fillorder-test.tif"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Image original;
        ASSERT_TRUE(original.Load(data(file), 0));
        const Bitmap before = original.MakeBitmap();
        Image image;
        ASSERT_TRUE(image.Load(data(file), 0));
        ASSERT_TRUE(image.Negative());
        const Bitmap after = image.MakeBitmap();
        ASSERT_EQ(after.bits_per_pixel, before.bits_per_pixel);
        for (int y = 0; y < before.height; y += 3) {
            for (int x = 0; x < before.width; x += 3) {
                const auto a = pixel_rgb(before, x, y);
                const auto b = pixel_rgb(after, x, y);
                ASSERT_EQ(b[0], 255 - a[0]) << x << "," << y;
                ASSERT_EQ(b[1], 255 - a[1]) << x << "," << y;
                ASSERT_EQ(b[2], 255 - a[2]) << x << "," << y;
            }
        }
        EXPECT_EQ(after.jpeg, nullptr); // the file's DCT data shows the old picture
        if (before.ccitt) {
            ASSERT_NE(after.ccitt, nullptr);
            EXPECT_EQ(after.ccitt->black_is_1, !before.ccitt->black_is_1);
            EXPECT_EQ(after.ccitt->bytes, before.ccitt->bytes);
        }
    }
}

struct JpegSourceCase {
    const char* path;
    int components; // 0: no source (not copyable into a PDF)
    bool adobe_inverted;
};

void PrintTo(const JpegSourceCase& c, std::ostream* os) { *os << c.path; }

const JpegSourceCase jpeg_source_cases[] = {
    {"jpeg/libjpeg-turbo/testorig.jpg", 3, false},
    {"jpeg/jpeg-decoder/progressive3.jpg", 3, false},
    {"jpeg/jpeg-decoder-mozilla/jpg-gray.jpg", 1, false},
    {"jpeg/jpeg-decoder-mozilla/jpg-cmyk-1.jpg", 4, true},
    {"jpeg/jpeg-decoder/ycck.jpg", 4, true},
    {"jpeg/pillow/pil_sample_cmyk.jpg", 4, true},
    {"jpeg/libjpeg-turbo/testimgari.jpg", 0, false}, // arithmetic coding
};

class JpegSourceFacts : public testing::TestWithParam<JpegSourceCase> {};

TEST_P(JpegSourceFacts, CarryTheFileForCopying) {
    SKIP_WITHOUT_TESTDATA();
    const JpegSourceCase& c = GetParam();
    Image image;
    ASSERT_TRUE(image.Load(data(c.path), 0));
    const Bitmap bitmap = image.MakeBitmap();
    // Read for copying: the same data and header values, no pixels; nothing when the data
    // cannot be copied.
    CopyableCodings wanted;
    wanted.jpeg = true;
    Image coded;
    ASSERT_EQ(coded.LoadCoded(data(c.path), wanted), c.components != 0);
    if (c.components == 0) {
        EXPECT_EQ(bitmap.jpeg, nullptr);
        return;
    }
    EXPECT_EQ(coded.GetWidth(), image.GetWidth());
    EXPECT_EQ(coded.GetBpp(), image.GetBpp());
    EXPECT_EQ(coded.GetXDPI(), image.GetXDPI());
    const Bitmap copyable = coded.MakeBitmap();
    EXPECT_TRUE(copyable.coded_only());
    ASSERT_NE(copyable.jpeg, nullptr);
    // A large file stays where it is: its start is held for the header, and the stream is the
    // file's.
    const auto file = file_bytes(data(c.path));
    if (copyable.jpeg->run) {
        EXPECT_GT(file.size(), 64u * 1024);
        EXPECT_EQ(copyable.jpeg->run->read(), file);
        const auto& start = copyable.jpeg->bytes;
        ASSERT_LE(start.size(), file.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), file.begin()));
        EXPECT_TRUE(read_jpeg_header(start));
    } else {
        EXPECT_LE(file.size(), 64u * 1024);
        EXPECT_EQ(copyable.jpeg->bytes, file);
    }
    EXPECT_EQ(copyable.jpeg->components, c.components);
    EXPECT_EQ(copyable.jpeg->adobe_inverted, c.adobe_inverted);
    ASSERT_NE(bitmap.jpeg, nullptr);
    EXPECT_EQ(bitmap.jpeg->bytes, file_bytes(data(c.path)));
    EXPECT_EQ(bitmap.jpeg->width, bitmap.width);
    EXPECT_EQ(bitmap.jpeg->height, bitmap.height);
    EXPECT_EQ(bitmap.jpeg->components, c.components);
    EXPECT_EQ(bitmap.jpeg->adobe_inverted, c.adobe_inverted);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegSourceFacts, testing::ValuesIn(jpeg_source_cases),
                         [](const auto& info) {
                             return testing_support::case_name(info.param.path);
                         });

// A BMP holding a JPEG stream in place of its pixels: the stream is carried for copying
// unchanged, its pixels are that stream's, and its picture is that of the plain file.
TEST(BmpHoldingJpeg, CarriesItsStreamAndShowsItsPicture) {
    SKIP_WITHOUT_TESTDATA();
    Image image;
    ASSERT_TRUE(image.Load(data("bmp/bmpsuite-q/rgb24jpeg.bmp"), 0));
    EXPECT_EQ(image.GetType(), image_type_bmp);
    const Bitmap bitmap = image.MakeBitmap();
    ASSERT_NE(bitmap.jpeg, nullptr);
    // The stream: from the pixel offset (138), as long as the header's image size (2319).
    const std::vector<std::uint8_t> file = file_bytes(data("bmp/bmpsuite-q/rgb24jpeg.bmp"));
    ASSERT_GE(file.size(), 138U + 2319U);
    EXPECT_EQ(bitmap.jpeg->bytes,
              std::vector<std::uint8_t>(file.begin() + 138, file.begin() + 138 + 2319));
    EXPECT_EQ(bitmap.jpeg->components, 3);

    MemorySource stream(bitmap.jpeg->bytes);
    const Bitmap direct = decode_image(stream, 0, image_type_jpeg).bitmap;
    EXPECT_EQ(direct.pixels, bitmap.pixels);

    Image plain;
    ASSERT_TRUE(plain.Load(data("bmp/bmpsuite-g/rgb24.bmp"), 0));
    const Bitmap reference = plain.MakeBitmap();
    ASSERT_EQ(reference.pixels.size(), bitmap.pixels.size());
    double difference = 0;
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i)
        difference += std::abs(int(bitmap.pixels[i]) - int(reference.pixels[i]));
    EXPECT_LT(difference / bitmap.pixels.size(), 4.0) << "mean difference per sample";
}

// A JPEG cut short is not taken for copying (decoding says what is wrong), nor is a format
// whose coding was not asked for.
TEST(ImageCoded, CutOrUnwantedDataIsNotTaken) {
    SKIP_WITHOUT_TESTDATA();
    const ::testing_support::TempDir dir;
    const std::vector<std::uint8_t> whole = file_bytes(data("jpeg/libjpeg-turbo/testorig.jpg"));
    const std::string cut = (dir / "cut.jpg").string();
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()),
               static_cast<std::streamsize>(whole.size() / 2));
    CopyableCodings wanted;
    wanted.jpeg = true;
    Image image;
    EXPECT_FALSE(image.LoadCoded(cut, wanted));
    EXPECT_EQ(image.GetWidth(), 0U);
    EXPECT_FALSE(image.LoadCoded(data("jpeg/libjpeg-turbo/testorig.jpg"), CopyableCodings{}));
    EXPECT_FALSE(image.LoadCoded(data("png/pngsuite/basn2c08.png"), wanted));
}

// A large file whose metadata runs far past the first bytes read: its header is read from its
// start, held in memory, and the stream stays in the file; cut short, it is not taken.
TEST(ImageCoded, LongMetadataBeforeTheFirstScan) {
    SKIP_WITHOUT_TESTDATA();
    const ::testing_support::TempDir dir;
    const std::vector<std::uint8_t> plain = file_bytes(data("jpeg/libjpeg-turbo/testorig.jpg"));
    // Two APP15 segments of 40,000 bytes each after the start-of-image marker.
    std::vector<std::uint8_t> whole(plain.begin(), plain.begin() + 2);
    for (int segment = 0; segment < 2; ++segment) {
        const std::size_t length = 40'000;
        whole.insert(whole.end(), {0xFF, 0xEF, std::uint8_t(length >> 8), std::uint8_t(length)});
        whole.insert(whole.end(), length - 2, std::uint8_t('m'));
    }
    whole.insert(whole.end(), plain.begin() + 2, plain.end());
    const auto write = [&](const char* name, std::size_t size) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(size));
        return path;
    };
    CopyableCodings wanted;
    wanted.jpeg = true;
    Image coded;
    ASSERT_TRUE(coded.LoadCoded(write("long.jpg", whole.size()), wanted));
    Image reference;
    ASSERT_TRUE(reference.Load(data("jpeg/libjpeg-turbo/testorig.jpg"), 0));
    EXPECT_EQ(coded.GetWidth(), reference.GetWidth());
    EXPECT_EQ(coded.GetHeight(), reference.GetHeight());
    const Bitmap bitmap = coded.MakeBitmap();
    ASSERT_NE(bitmap.jpeg, nullptr);
    ASSERT_NE(bitmap.jpeg->run, nullptr);
    EXPECT_EQ(bitmap.jpeg->run->read(), whole);
    const auto header = read_jpeg_header(bitmap.jpeg->bytes);
    ASSERT_TRUE(header);
    EXPECT_GT(header->first_scan, 80'000u);
    EXPECT_EQ(bitmap.jpeg->components, 3);

    // Cut within the scan: the header is whole, the end marker missing.
    Image cut;
    EXPECT_FALSE(cut.LoadCoded(write("cut.jpg", whole.size() - 1000), wanted));
}

// The pixels are handed over, not copied: the object keeps its header values and palette.
TEST(ImageCoded, MakeBitmapHandsThePixelsOver) {
    SKIP_WITHOUT_TESTDATA();
    Image image;
    ASSERT_TRUE(image.Load(data("png/pngsuite/basn3p04.png"), 0));
    const Bitmap first = image.MakeBitmap();
    EXPECT_FALSE(first.pixels.empty());
    EXPECT_EQ(first.palette.size(), 16U);
    const Bitmap second = image.MakeBitmap();
    EXPECT_TRUE(second.pixels.empty());
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(image.GetPalette().size(), 16U);
    EXPECT_EQ(image.GetWidth(), static_cast<std::uint32_t>(first.width));
}

// Files on which libtiff, libjpeg and libpng warn or fail: their messages reach neither
// standard output nor standard error.
TEST(ImageMessages, DecodersPrintNothing) {
    SKIP_WITHOUT_TESTDATA();
    const char* files[] = {
        "tiff/libtiff/testfax3_bug54_1dnoEOL.tif", // fax decoder warnings, then failure
        "tiff/libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", // old-style JPEG warning
        "tiff/libtiff/deflate-last-strip-extra-data.tiff",      // unknown tags
        "broken/tiff/libtiff.net/loop.tif",                     // directory loop
        "broken/tiff/pillow/crash-2020-10-test.tif",
        "jpeg/jpeg-decoder/extraneous-bytes-after-sos.jpg", // corrupt-data warnings
        "broken/jpeg/pillow/truncated_jpeg.jpg",
        "broken/png/libpng-crashers/badcrc.png",
        "broken/png/pngsuite-x/xhdn0g08.png",
    };
    const ::testing_support::TempDir dir;
    const auto capture = dir / "output";
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    const int sink = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(sink, 1);
    ::dup2(sink, 2);
    for (const char* file : files) {
        Image image;
        image.Load(data(file), 0);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ::close(sink);
    EXPECT_EQ(::testing_support::read_text(capture), "");
}

} // namespace
} // namespace imaging
