// Files the kit must refuse, and damaged files it reads anyway: every refusal is a clean
// failed load that leaves the Image empty; nothing crashes, hangs or allocates wildly (the
// sanitizer build runs these too).
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "imaging/image_error.hpp"
#include "test_support.hpp"

#include <cctype>
#include <ostream>

namespace imaging {
namespace {

using testing_support::testdata_dir;

struct RefusedCase {
    const char* path;
    ImageErrc code;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.path; }

constexpr auto corrupt = ImageErrc::corrupt;
constexpr auto unsupported = ImageErrc::unsupported;
constexpr auto unknown = ImageErrc::unknown_format;
constexpr auto too_large = ImageErrc::too_large;

const RefusedCase refused_cases[] = {
    // Valid files in variants the kit does not read.
    {"jpeg/jpeg-decoder-lossless/jpeg_lossless_sel1.jpg", unsupported},
    {"jpeg/libjpeg-turbo/monkey12.jpg", unsupported},
    // Fax data this libtiff cannot decode (one-dimensional G3 without EOL codes; a strip
    // that overflows its row).
    {"tiff/libtiff/testfax3_bug54_1dnoEOL.tif", corrupt},
    {"tiff/libtiff/testfax3_bug_513.tiff", corrupt},
    // Damaged BMP files.
    {"broken/bmp/bmpsuite-b/badbitcount.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/badheadersize.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/badpalettesize.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/badplanes.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/badrle.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/badwidth.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/pal8badindex.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/reallybig.bmp", too_large},
    {"broken/bmp/bmpsuite-b/rletopdown.bmp", corrupt},
    {"broken/bmp/bmpsuite-b/shortfile.bmp", corrupt},
    {"broken/bmp/pillow/hopper_rle8_row_overflow.bmp", corrupt},
    {"broken/bmp/pillow/l2rgb_read.bmp", corrupt},
    {"broken/bmp/pillow/mmap_error.bmp", corrupt},
    // Metafiles are no raster images, damaged or not.
    {"broken/emf/libemf2svg/bad_corrupted_2014-12-02-215338.emf", unknown},
    {"emf/libuemf/test_libuemf_ref.emf", unknown},
    // Damaged JPEG files.
    {"broken/jpeg/jpeg-decoder/derive-huffman-codes-overflow.jpg", corrupt},
    {"broken/jpeg/jpeg-decoder/max_size.jpg", corrupt},
    {"broken/jpeg/jpeg-decoder/missing-sof.jpg", corrupt},
    {"broken/jpeg/jpeg-decoder/missing-sos.jpg", corrupt},
    {"broken/jpeg/jpeg-decoder/null_height.jpg", corrupt},
    {"broken/jpeg/pillow/truncated_jpeg.jpg", corrupt},
    // Damaged PNG files.
    {"broken/png/libpng-badpal/small-palette-8.png", corrupt},
    {"broken/png/libpng-badpal/test-palette-4.png", corrupt},
    {"broken/png/libpng-crashers/bad_iCCP.png", corrupt},
    {"broken/png/libpng-crashers/badadler.png", corrupt},
    {"broken/png/libpng-crashers/badcrc.png", corrupt},
    {"broken/png/libpng-crashers/huge_IDAT.png", corrupt},
    {"broken/png/libpng-crashers/huge_iCCP_chunk.png", corrupt},
    {"broken/png/pngsuite-x/xc1n0g08.png", corrupt},
    {"broken/png/pngsuite-x/xc9n2c08.png", corrupt},
    {"broken/png/pngsuite-x/xcrn0g04.png", unknown},
    {"broken/png/pngsuite-x/xcsn0g01.png", corrupt},
    {"broken/png/pngsuite-x/xd0n2c08.png", corrupt},
    {"broken/png/pngsuite-x/xd3n2c08.png", corrupt},
    {"broken/png/pngsuite-x/xd9n2c08.png", corrupt},
    {"broken/png/pngsuite-x/xdtn0g01.png", corrupt},
    {"broken/png/pngsuite-x/xhdn0g08.png", corrupt},
    {"broken/png/pngsuite-x/xlfn0g04.png", unknown},
    {"broken/png/pngsuite-x/xs1n0g01.png", unknown},
    {"broken/png/pngsuite-x/xs2n0g01.png", unknown},
    {"broken/png/pngsuite-x/xs4n0g01.png", unknown},
    {"broken/png/pngsuite-x/xs7n0g01.png", unknown},
    // Damaged TIFF files: directory loops, impossible sizes, bogus strips.
    {"broken/tiff/libtiff.net/loop.tif", corrupt},
    {"broken/tiff/libtiff/test_ifd_loop_subifd.tif", corrupt},
    {"broken/tiff/libtiff/test_ifd_loop_to_first.tif", corrupt},
    {"broken/tiff/libtiff/test_ifd_loop_to_self.tif", corrupt},
    {"broken/tiff/pillow/crash-2020-10-test.tif", corrupt},
    {"broken/tiff/pillow/crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif", corrupt},
    {"broken/tiff/pillow/libtiff_segfault.tif", corrupt},
    {"broken/tiff/pillow/multipage_multiple_frame_loop.tiff", corrupt},
    {"broken/tiff/pillow/multipage_single_frame_loop.tiff", corrupt},
    {"broken/tiff/pillow/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", corrupt},
    {"broken/tiff/pillow/seek_too_large.tif", corrupt},
};

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, FailsCleanly) {
    SKIP_WITHOUT_TESTDATA();
    const std::string file = (testdata_dir() / GetParam().path).string();

    Image image;
    EXPECT_FALSE(image.Load(file, 0));
    EXPECT_EQ(image.GetWidth(), 0U);
    EXPECT_EQ(image.GetHeight(), 0U);
    EXPECT_EQ(image.GetBpp(), 0);
    EXPECT_EQ(image.GetType(), image_type_unknown);
    EXPECT_EQ(image.GetNumFrames(), 0);
    EXPECT_TRUE(image.GetPalette().empty());
    EXPECT_EQ(image.MakeBitmap().width, 0);

    try {
        decode_image(file);
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& error) {
        EXPECT_EQ(error.code(), GetParam().code) << error.what();
        // The reason follows "Cannot convert <path>: " in a sentence: no capitalised first word
        // (an abbreviation such as "OS/2" may stand first) and no full stop of its own.
        const std::string reason = error.what();
        ASSERT_GE(reason.size(), 2u);
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(reason[0])) &&
                     std::islower(static_cast<unsigned char>(reason[1])))
            << reason;
        EXPECT_NE(reason.back(), '.') << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RefusedFile, testing::ValuesIn(refused_cases),
                         [](const auto& info) {
                             return testing_support::case_name(info.param.path);
                         });

// Damage that leaves the picture intact (metadata, file-size fields, trailing data) or a
// truncated progressive file whose last complete scan is shown. These load.
struct ToleratedCase {
    const char* path;
    int type;
    std::uint32_t width;
    std::uint32_t height;
};

void PrintTo(const ToleratedCase& c, std::ostream* os) { *os << c.path; }

const ToleratedCase tolerated_cases[] = {
    {"broken/bmp/bmpsuite-b/badbitssize.bmp", image_type_bmp, 127, 64},
    {"broken/bmp/bmpsuite-b/baddens1.bmp", image_type_bmp, 127, 64},
    {"broken/bmp/bmpsuite-b/baddens2.bmp", image_type_bmp, 127, 64},
    {"broken/bmp/bmpsuite-b/badfilesize.bmp", image_type_bmp, 127, 64},
    // PNG data under a .jpg name: the content decides.
    {"broken/jpeg/jpeg-decoder-mozilla/jpg-size-6x6.jpg", image_type_png, 6, 6},
    {"broken/jpeg/jpeg-decoder/partial_progressive.jpg", image_type_jpeg, 4, 4},
    {"broken/jpeg/jpeg-decoder/progressive-missing-dc.jpg", image_type_jpeg, 8, 8},
    {"broken/jpeg/pillow/hopper_bad_exif.jpg", image_type_jpeg, 500, 500},
    {"broken/jpeg/pillow/junk_jpeg_header.jpg", image_type_jpeg, 1024, 768},
    {"broken/jpeg/pillow/photoshop-200dpi-broken.jpg", image_type_jpeg, 200, 200},
    {"broken/jpeg/pillow/truncated_app14.jpg", image_type_jpeg, 100, 100},
    {"broken/jpeg/pillow/truncated_exif_dpi.jpg", image_type_jpeg, 480, 640},
    {"broken/tiff/pillow/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", image_type_tiff, 218,
     84},
    {"broken/tiff/pillow/tiff_wrong_bits_per_sample.tiff", image_type_tiff, 52, 53},
};

class ToleratedFile : public testing::TestWithParam<ToleratedCase> {};

TEST_P(ToleratedFile, Loads) {
    SKIP_WITHOUT_TESTDATA();
    const ToleratedCase& c = GetParam();
    const std::string file = (testdata_dir() / c.path).string();
    Image image;
    ASSERT_TRUE(image.Load(file, 0));
    EXPECT_EQ(image.GetType(), c.type);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    const ImageInfo probed = probe_image(file);
    EXPECT_EQ(probed.width, c.width);
    EXPECT_EQ(probed.height, c.height);
    EXPECT_EQ(probed.bits_per_pixel, image.GetBpp());
}

INSTANTIATE_TEST_SUITE_P(Corpus, ToleratedFile, testing::ValuesIn(tolerated_cases),
                         [](const auto& info) {
                             return testing_support::case_name(info.param.path);
                         });

} // namespace
} // namespace imaging
