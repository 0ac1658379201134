// JPEG frames: the source file's DCT data goes into the PDF byte for byte when readers can
// decode it (pdfimages gets the very file back, MuPDF draws the same pixels as from the file
// itself); other JPEGs are encoded again from the decoded pixels.

#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::Status;
namespace fs = std::filesystem;

// Attaches a JPEG file to a bitmap, writes it to a PDF and asks outside tools whether the stored
// image is the file's own data and looks right. Sources are made by ImageMagick or a helper in a
// temporary folder, or taken from the shared test data; an empty path means the source could not
// be had. The frame test chooses its comparison by the row's copied flag: a drawing of the file
// itself, or loosely the decoded pixels. The CMYK test pairs the file with a bitmap of one colour,
// so differing patches on the page can only come from the JPEG data.
const fs::path testdata = fs::path(FOLIONIC_TESTDATA_DIR) / "jpeg";
const char* const imagemagick = "convert-im6.q16";

std::string bytes_of(const fs::path& file) { return read_file(file); }

struct JpegCase {
    const char* name;
    // Makes the JPEG file in the folder (or names a shared test file); empty: not available.
    std::function<fs::path(const fs::path& folder)> source;
    // Consulted only for copied rows; a frame that is encoded again is expected as rgb whatever
    // stands here.
    const char* color;   // as pdfimages names it
    bool copied;         // the DCT data is the file's
    bool bitmap_resized; // the decoded bitmap has another size than the JPEG (turned frame)
};

void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }

// Nothing runs while the table is built: the closure keeps its own copy of the arguments and
// starts ImageMagick when the test calls it, with the output path as the last argument.
std::function<fs::path(const fs::path&)> made(std::vector<std::string> arguments) {
    return [arguments](const fs::path& folder) -> fs::path {
        const fs::path file = folder / "source.jpg";
        std::vector<std::string> command = {imagemagick};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(file.string());
        // A failed command gives an empty path, which JpegFrames turns into a skip and CmykFrames
        // into a failure.
        return run(command).exit_code == 0 ? file : fs::path();
    };
}

// The closure keeps only the pointer, so the argument must outlive the table, as string literals
// do.
std::function<fs::path(const fs::path&)> shared(const char* relative) {
    return [relative](const fs::path&) -> fs::path {
        const fs::path file = testdata / relative;
        return fs::exists(file) ? file : fs::path();
    };
}

// +append joins the four 32 by 48 tiles side by side into 128 by 48: cyan from x = 0, magenta from
// 32, yellow from 64, black from 96. It has to stand above the case tables, since globals in one
// file are initialised in order and both tables read it.
const std::vector<std::string> patches = {"-size",     "32x48",    "xc:cyan", "xc:magenta",
                                          "xc:yellow", "xc:black", "+append"};

// Both lists are taken by value, so patches itself is never changed.
std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const JpegCase jpeg_cases[] = {
    {"grey",
     made({"-size", "96x64", "gradient:black-white", "-type", "Grayscale", "-quality", "90"}),
     "gray", true, false},
    {"colour", made({"-size", "96x64", "gradient:red-blue", "-quality", "90"}), "rgb", true, false},
    {"progressive", made({"-size", "96x64", "plasma:fractal", "-seed", "4", "-interlace", "Plane"}),
     "rgb", true, false},
    {"cmyk_adobe_inverted", made(with(patches, {"-colorspace", "CMYK", "-quality", "95"})), "cmyk",
     true, false},
    {"shared_reference_baseline", shared("libjpeg-turbo/testorig.jpg"), "rgb", true, false},
    {"shared_adobe_cmyk", shared("jpeg-decoder-mozilla/jpg-cmyk-1.jpg"), "cmyk", true, false},
    {"shared_adobe_ycck", shared("pillow/pil_sample_cmyk.jpg"), "cmyk", true, false},
    {"shared_adobe_rgb_untransformed", shared("jpeg-decoder/rgb.jpg"), "rgb", true, false},
    {"shared_progressive", shared("jpeg-decoder/progressive3.jpg"), "rgb", true, false},
    {"shared_restart_markers", shared("jpeg-decoder/restarts.jpg"), "rgb", true, false},
    {"shared_extended_sequential", shared("pillow/hopper_16bit_qtables.jpg"), "rgb", true, false},
    {"shared_arithmetic_coding_is_encoded", shared("libjpeg-turbo/testimgari.jpg"), "rgb", false,
     false},
    {"shared_no_huffman_tables_is_encoded", shared("jpeg-decoder/mjpeg.jpg"), "rgb", false, false},
    {"turned_frame_is_encoded", made({"-size", "96x64", "gradient:red-blue"}), "rgb", false, true},
};

class JpegFrames : public testing::TestWithParam<JpegCase> {
protected:
    void SetUp() override {
        if (!readers_available() || !on_path(imagemagick))
            GTEST_SKIP() << "PDF readers or ImageMagick not installed";
    }
    testing_support::TempDir folder_;
};

TEST_P(JpegFrames, DctDataIsTheFileWhereReadersCanDecodeIt) {
    const JpegCase& c = GetParam();
    const fs::path source = c.source(folder_.path());
    if (source.empty())
        GTEST_SKIP() << "shared test data not found at " << testdata;

    // The decoded frame, as the image kit would hand it over, with the file attached.
    const fs::path decoded = folder_ / "decoded.ppm";
    std::vector<std::string> decode = {imagemagick, source.string()};
    // Turning the 96 by 64 picture gives a 64 by 96 bitmap while the attached file keeps its old
    // shape. Copying that file would show the frame unturned, so this row expects fresh encoding.
    if (c.bitmap_resized)
        decode.insert(decode.end(), {"-rotate", "90"});
    // Grey and CMYK sources also become three 8-bit channels here, which is the layout the 24-bit
    // bitmap below needs.
    decode.insert(decode.end(), {"-colorspace", "sRGB", "-depth", "8", "ppm:" + decoded.string()});
    ASSERT_EQ(run(decode).exit_code, 0);
    const Raster pixels = read_pnm(decoded);
    ASSERT_GT(pixels.width, 0);
    imaging::Bitmap bitmap;
    bitmap.width = pixels.width;
    bitmap.height = pixels.height;
    bitmap.bits_per_pixel = 24;
    // Rows are packed without padding, so a width of 96 gives 288 bytes.
    bitmap.stride = static_cast<std::size_t>(pixels.width) * 3;
    bitmap.pixels = pixels.rgb;
    auto jpeg = std::make_shared<imaging::JpegSource>();
    const std::string file_bytes = bytes_of(source);
    jpeg->bytes.assign(file_bytes.begin(), file_bytes.end());
    bitmap.jpeg = jpeg;

    const fs::path pdf = folder_ / "photo.pdf";
    std::string error;
    ASSERT_EQ(write_image_document(pdf, bitmap, 1, 72, {}, &error), Status::ok) << error;
    const CheckResult check = qpdf_check(pdf);
    EXPECT_TRUE(check.clean) << check.output;
    EXPECT_TRUE(pdftoppm_renders(pdf, 72));

    const auto images = pdfimages_list(pdf);
    ASSERT_EQ(images.size(), 1u);
    // Copied and freshly encoded frames are both JPEG, so this cannot tell them apart; the
    // extracted bytes further down do.
    EXPECT_EQ(images[0].enc, "jpeg");
    EXPECT_EQ(images[0].color, c.copied ? c.color : "rgb");

    // With -all, pdfimages writes a JPEG stream out as it is stored, numbering the files from 000.
    ASSERT_EQ(run({"pdfimages", "-all", pdf.string(), (folder_ / "extracted").string()}).exit_code,
              0);
    const fs::path extracted = folder_ / "extracted-000.jpg";
    ASSERT_TRUE(fs::exists(extracted));
    // Checks both directions: a copied row must match the file byte for byte, and an encoded row
    // must differ from it.
    EXPECT_EQ(read_file(extracted) == file_bytes, c.copied);

    const Raster drawn = mutool_render(pdf, 1, 72);
    if (c.copied) {
        // MuPDF draws the page exactly as it draws the file itself.
        const fs::path reference = folder_ / "reference.pnm";
        // The size is given explicitly so that both drawings have the same dimensions, whatever
        // resolution the JPEG declares.
        ASSERT_EQ(
            run({"mutool", "draw", "-q", "-c", "rgb", "-w", std::to_string(bitmap.width), "-h",
                 std::to_string(bitmap.height), "-o", reference.string(), source.string()})
                .exit_code,
            0);
        EXPECT_EQ(differing_pixels(drawn, read_pnm(reference), 1), 0u);
    } else {
        // Encoded again: close to the decoded pixels.
        const std::size_t pixel_count = static_cast<std::size_t>(bitmap.width) * bitmap.height;
        // For the turned frame of 64 by 96, which is 6144 pixels, up to 61 may be off by more than
        // 48 in a channel.
        EXPECT_LE(differing_pixels(drawn, pixels, 48), pixel_count / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegFrames, testing::ValuesIn(jpeg_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// CMYK files come in two conventions: Adobe's (an APP14 marker, inverted samples) and plain
// samples without the marker. Either way the patches must show their colours.
struct CmykCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> source;
};

void PrintTo(const CmykCase& c, std::ostream* out) { *out << c.name; }

const CmykCase cmyk_cases[] = {
    {"adobe_inverted", made(with(patches, {"-colorspace", "CMYK", "-quality", "95"}))},
    {"plain",
     [](const fs::path& folder) {
         const fs::path file = folder / "plain.jpg";
         return write_plain_cmyk_jpeg(file, 128, 48,
                                      [](int x, int) {
                                          // Starts with no ink and sets one channel to full: x /
                                          // 32 is 0 for the first 32 columns and 3 for the last,
                                          // giving the same cyan, magenta, yellow and black order
                                          // as patches.
                                          std::array<std::uint8_t, 4> c{};
                                          c[static_cast<std::size_t>(x / 32)] = 255;
                                          return c;
                                      })
                    ? file
                    : fs::path();
     }},
};

class CmykFrames : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykFrames, PatchesShowTheirColours) {
    if (!readers_available() || !on_path(imagemagick))
        GTEST_SKIP() << "PDF readers or ImageMagick not installed";
    testing_support::TempDir folder;
    const fs::path source = GetParam().source(folder.path());
    ASSERT_FALSE(source.empty());
    // The size equals that of the JPEG, since a bitmap of another size stands for a changed frame
    // and is not expected to be copied.
    imaging::Bitmap bitmap = rgb_bitmap(128, 48, [](int, int) { return Colour{}; });
    auto jpeg = std::make_shared<imaging::JpegSource>();
    const std::string bytes = read_file(source);
    jpeg->bytes.assign(bytes.begin(), bytes.end());
    bitmap.jpeg = jpeg;
    const fs::path pdf = folder / "cmyk.pdf";
    ASSERT_EQ(write_image_document(pdf, bitmap, 1, 72), Status::ok);
    // at() throws on an empty list, so a PDF without images fails the test instead of being read
    // out of range.
    EXPECT_EQ(pdfimages_list(pdf).at(0).color, "cmyk");
    const Raster drawn = mutool_render(pdf, 1, 72);
    ASSERT_EQ(drawn.width, 128);
    struct Patch {
        int x;
        bool red, green, blue; // channel lit
    };
    // The x values are the centres of the 32-pixel patches, away from edges that JPEG blurs.
    // Samples read the wrong way round would turn cyan (255, 0, 0, 0) into (0, 255, 255, 255),
    // which is black, and so fail the lit channels. The black patch would stay dark either way.
    for (const Patch& p : {Patch{16, false, true, true}, Patch{48, true, false, true},
                           Patch{80, true, true, false}, Patch{112, false, false, false}}) {
        SCOPED_TRACE(p.x);
        // Row 24 is the middle of the 48 rows.
        const std::uint8_t* pixel = drawn.pixel(p.x, 24);
        EXPECT_EQ(pixel[0] > 128, p.red);
        EXPECT_EQ(pixel[1] > 128, p.green);
        EXPECT_EQ(pixel[2] > 128, p.blue);
    }
}

INSTANTIATE_TEST_SUITE_P(Conventions, CmykFrames, testing::ValuesIn(cmyk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
