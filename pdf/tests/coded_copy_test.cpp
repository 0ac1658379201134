// Coded data copied into the document (PNG image data, CCITT strips) shows the same page as
// the decoded pixels coded again, and only data that does so is taken.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <png.h>
#include <random>
#include <tiffio.h>

#include "imaging/decoder.hpp"
#include "imaging/tests/synthetic_files.hpp"
#include "pdf/image_writer.hpp"
#include "pdf/jpeg_encoder.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf_test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace ts = imaging::testing_support;
using namespace pdf_test;

// A row of 1-bit samples takes (61 + 7) / 8 = 8 bytes, the last one holding 5 pixels and 3 padding
// bits.
constexpr int width = 61; // not a multiple of 8: rows end inside a byte
// Not a multiple of the strip heights used below either: strips of 8 rows leave a last strip of 5,
// strips of 7 or 5 rows leave one of 2.
constexpr int height = 37;

// A folder that lives as long as the object; a test declares it first, so it is removed after the
// objects that use its files.
class TempFolder {
public:
    TempFolder() {
        // The process id keeps parallel test processes apart, the counter keeps folders within one
        // process apart.
        path_ = fs::temp_directory_path() /
                ("folionic-coded-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program inside a destructor.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    static inline int count_ = 0;
};

// ---- PNG fixtures ------------------------------------------------------------------------

struct PngRecipe {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk
};

// Writes a width by height test picture in the given PNG form. It returns void because ASSERT_NE
// leaves the function with a plain return; the caller is not stopped by it.
void write_png(const fs::path& file, const PngRecipe& recipe) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, recipe.depth, recipe.colour_type,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Small chunks, so that the image data comes in several IDAT chunks.
    png_set_compression_buffer_size(png, 64);
    // The number of sample values: 2 at depth 1, 16 at depth 4, 65536 at depth 16. For palette
    // images it is also the number of entries.
    const int levels = 1 << recipe.depth;
    if (recipe.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // Entry 1 is (37, 244, 90) and entry 3 is (111, 222, 14). As 37 is odd, the red values of
        // up to 256 entries all differ, so a wrong index shows as a wrong colour.
        std::vector<png_color> palette;
        for (int i = 0; i < levels; ++i)
            palette.push_back({static_cast<png_byte>(i * 37 % 256),
                               static_cast<png_byte>(255 - i * 11 % 256),
                               static_cast<png_byte>(i * 90 % 256)});
        png_set_PLTE(png, info, palette.data(), levels);
        if (recipe.transparency) {
            // Entry 0 becomes fully transparent and entry 1 half transparent; PNG treats entries
            // beyond the table as opaque.
            const png_byte alpha[] = {0, 128};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (recipe.transparency) {
        // The zeroed key makes sample value 0 the transparent colour.
        png_color_16 key{};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the chunks that come before the image data, so the palette and transparency have to
    // be set by now.
    png_write_info(png, info);
    const int samples = recipe.colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    const int bytes = recipe.depth == 16 ? 2 : 1;
    // Gives 7 passes for Adam7 and 1 otherwise. In each pass libpng wants all the rows at full
    // width and picks the pixels of that pass itself, hence the rows are built anew per pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            // The row has to start at zero because depths below 8 OR their bits into it. The 8
            // extra bytes are slack.
            std::vector<png_byte> row(static_cast<std::size_t>(width * samples * bytes + 8), 0);
            for (int x = 0; x < width; ++x) {
                for (int s = 0; s < samples; ++s) {
                    // A pattern that varies along both axes and between channels, so shifted rows
                    // or swapped samples show. For x = 1, y = 2, s = 0 the sum is 7 + 26 + 0 + 2 =
                    // 35, which gives 3 at depth 2.
                    const int value = (x * 7 + y * 13 + s * 50 + (x * y) % 11) % levels;
                    if (recipe.depth >= 8) {
                        const std::size_t at = static_cast<std::size_t>((x * samples + s) * bytes);
                        // PNG stores 16-bit samples with the high byte first: 300 becomes the
                        // bytes 1 and 44. At depth 8 the shift is 0 and the value is stored whole.
                        row[at] = static_cast<png_byte>(value >> (recipe.depth - 8));
                        if (bytes == 2)
                            row[at + 1] = static_cast<png_byte>(value);
                    } else {
                        // Samples are packed from the top bit down. At depth 2 and x = 5 the bit
                        // offset is 10, so the value goes into byte 1 shifted left by 8 - 2 - 2 =
                        // 4.
                        const int bit = x * recipe.depth;
                        row[static_cast<std::size_t>(bit / 8)] |=
                            static_cast<png_byte>(value << (8 - recipe.depth - bit % 8));
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered tail, which must be on disk before the caller reads the file.
    std::fclose(out);
}

// ---- TIFF fixtures -----------------------------------------------------------------------

bool is_black(int x, int y) { return (x / 5 + y / 3) % 3 == 0 || (x * y) % 17 == 1 || x == y; }

// Describes the same black and white picture for each combination of coding, polarity, bit order
// and strip height, so the cases differ in storage and not in what the page shows.
ts::TiffRecipe fax_recipe(std::uint16_t photometric, std::uint16_t compression,
                          std::uint32_t options, std::uint16_t fill_order,
                          std::uint32_t rows_per_strip) {
    ts::TiffRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = 1;
    recipe.photometric = photometric;
    recipe.compression = compression;
    recipe.group3_options = options;
    recipe.fill_order = fill_order;
    recipe.rows_per_strip = rows_per_strip;
    // A set bit means black for one polarity and white for the other. Comparing is_black with this
    // flag sets the bits of the black pixels or of the white ones accordingly, and the picture
    // stays the same.
    const bool one_is_black = photometric == PHOTOMETRIC_MINISWHITE;
    for (int y = 0; y < height; ++y) {
        // The round brackets matter: they give 8 zero bytes, where braces would give a list of two
        // bytes.
        ts::Bytes row((width + 7) / 8, 0);
        // Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1. The packing is the same for both fill
        // orders; fill_order is just passed on in the recipe.
        for (int x = 0; x < width; ++x)
            if (is_black(x, y) == one_is_black)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        recipe.rows.push_back(row);
    }
    return recipe;
}

// ---- the cases ---------------------------------------------------------------------------

struct CopyCase {
    const char* name;
    std::function<void(const fs::path&)> write;
    const char* extension;
    int code;    // the image code of the page
    bool copied; // the coded data is taken
};

// Lets GoogleTest show the name of a failing case instead of its bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// The recipe is captured by value, because the table is built at start-up and the file is written
// much later, when the test runs.
std::function<void(const fs::path&)> png(PngRecipe recipe) {
    return [recipe](const fs::path& file) { write_png(file, recipe); };
}

std::function<void(const fs::path&)> fax(std::uint16_t photometric, std::uint16_t compression,
                                         std::uint32_t options, std::uint16_t fill_order,
                                         std::uint32_t rows_per_strip = 0) {
    // Captured by value for the same reason: the arguments are gone by the time the case writes
    // its file.
    return [=](const fs::path& file) {
        ts::write_tiff(file,
                       fax_recipe(photometric, compression, options, fill_order, rows_per_strip));
    };
}

// These are the compression codes that the tests hand to the document. codings_for turns the same
// numbers into the codings a copy may use; code 1, JPEG, appears in the tests further down.
constexpr int flate = 0;
constexpr int g3_1d = 2;
constexpr int g3_2d = 3;
constexpr int g4 = 4;
constexpr auto white_is_0 = PHOTOMETRIC_MINISWHITE;
constexpr auto black_is_0 = PHOTOMETRIC_MINISBLACK;
constexpr auto msb = FILLORDER_MSB2LSB;
constexpr auto lsb = FILLORDER_LSB2MSB;

// The last field tells whether the coded data may go into the PDF unchanged. Group 4 strips may
// not be joined, since each strip starts from a fresh white reference line, while Group 3 strips
// begin with a row coded on its own. Interlaced PNG data is refused because PDF predictors work on
// plain rows. The cases named "for" ask for a coding the file does not have.
const CopyCase copy_cases[] = {
    {"png_rgb", png({PNG_COLOR_TYPE_RGB, 8}), ".png", flate, true},
    {"png_grey_8", png({PNG_COLOR_TYPE_GRAY, 8}), ".png", flate, true},
    {"png_grey_2", png({PNG_COLOR_TYPE_GRAY, 2}), ".png", flate, true},
    {"png_grey_1", png({PNG_COLOR_TYPE_GRAY, 1}), ".png", flate, true},
    {"png_palette_8", png({PNG_COLOR_TYPE_PALETTE, 8}), ".png", flate, true},
    {"png_palette_4", png({PNG_COLOR_TYPE_PALETTE, 4}), ".png", flate, true},
    {"png_palette_1", png({PNG_COLOR_TYPE_PALETTE, 1}), ".png", flate, true},
    {"png_rgb_16_decoded", png({PNG_COLOR_TYPE_RGB, 16}), ".png", flate, false},
    {"png_grey_16_decoded", png({PNG_COLOR_TYPE_GRAY, 16}), ".png", flate, false},
    {"png_interlaced_decoded", png({PNG_COLOR_TYPE_RGB, 8, true}), ".png", flate, false},
    {"png_palette_transparency_decoded", png({PNG_COLOR_TYPE_PALETTE, 4, false, true}), ".png",
     flate, false},
    {"png_grey_transparency_decoded", png({PNG_COLOR_TYPE_GRAY, 8, false, true}), ".png", flate,
     false},
    {"g4_white_is_0", fax(white_is_0, COMPRESSION_CCITTFAX4, 0, msb), ".tif", g4, true},
    {"g4_black_is_0", fax(black_is_0, COMPRESSION_CCITTFAX4, 0, msb), ".tif", g4, true},
    {"g4_reversed_bits", fax(white_is_0, COMPRESSION_CCITTFAX4, 0, lsb), ".tif", g4, true},
    {"g4_black_is_0_reversed_bits", fax(black_is_0, COMPRESSION_CCITTFAX4, 0, lsb), ".tif", g4,
     true},
    {"g4_strips_coded", fax(white_is_0, COMPRESSION_CCITTFAX4, 0, msb, 8), ".tif", g4, false},
    {"g4_for_g3_coded", fax(white_is_0, COMPRESSION_CCITTFAX4, 0, msb), ".tif", g3_1d, false},
    {"g3_1d", fax(white_is_0, COMPRESSION_CCITTFAX3, 0, msb), ".tif", g3_1d, true},
    {"g3_1d_black_is_0_reversed_bits", fax(black_is_0, COMPRESSION_CCITTFAX3, 0, lsb), ".tif",
     g3_1d, true},
    {"g3_1d_fill_bits", fax(white_is_0, COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, msb), ".tif",
     g3_1d, true},
    {"g3_1d_strips", fax(white_is_0, COMPRESSION_CCITTFAX3, 0, msb, 8), ".tif", g3_1d, true},
    {"g3_1d_strips_reversed_bits", fax(black_is_0, COMPRESSION_CCITTFAX3, 0, lsb, 5), ".tif", g3_1d,
     true},
    {"g3_2d", fax(white_is_0, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, msb), ".tif", g3_2d,
     true},
    {"g3_2d_black_is_0_reversed_bits",
     fax(black_is_0, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, lsb), ".tif", g3_2d, true},
    {"g3_2d_strips", fax(white_is_0, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, msb, 7), ".tif",
     g3_2d, true},
    {"g3_2d_for_g4_coded", fax(white_is_0, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, msb),
     ".tif", g4, false},
};

// Translates a compression code into the one coding that may be copied for it, so a file coded in
// another way is refused.
imaging::CopyableCodings codings_for(int code) {
    imaging::CopyableCodings wanted;
    wanted.png = code == flate;
    // These follow the K parameter of PDF's CCITT filter: zero for one-dimensional rows, positive
    // for mixed coding, negative for Group 4. Other codes allow no CCITT data.
    wanted.ccitt_k = code == g3_1d   ? 0
                     : code == g3_2d ? 4
                     : code == g4    ? -1
                                     : imaging::CopyableCodings::no_ccitt;
    return wanted;
}

class CodedCopy : public testing::TestWithParam<CopyCase> {};

// Builds two documents from one file, one from the decoded pixels and one from the copied data,
// and compares the rendered pages.
TEST_P(CodedCopy, ShowsTheSamePageAsTheCodedPixels) {
    if (!readers_available())
        GTEST_SKIP() << "the PDF readers are not installed";
    const CopyCase& c = GetParam();
    const TempFolder folder;
    const fs::path image = folder.path() / (std::string("image") + c.extension);
    c.write(image);

    const std::optional<imaging::DecodedImage> coded =
        imaging::read_coded_image(image.string(), 0, 0, codings_for(c.code));
    // Checked for the refused files as well: they must give no value here, and then still have to
    // pass through the decoding path below.
    ASSERT_EQ(coded.has_value(), c.copied);
    imaging::DecodedImage decoded = imaging::decode_image(image.string());
    // The coding path proper: nothing kept for copying.
    decoded.bitmap.ccitt.reset();
    // If coded data stayed on the bitmap, the writer could copy it, and the reference would no
    // longer be independent of what is tested.
    decoded.bitmap.jpeg.reset();
    const fs::path reference = folder.path() / "coded-again.pdf";
    ASSERT_EQ(write_image_document(reference, decoded.bitmap, c.code, 72), pdf::Status::ok);
    // At 72 dots per inch one image pixel is one point, and so one rendered pixel. That is why the
    // raster has to be exactly 61 wide and can be compared pixel by pixel.
    const Raster expected = mutool_render(reference, 1, 72);
    ASSERT_EQ(expected.width, width);
    // A refused file has nothing to copy; for it the test ends once the decoded page has rendered.
    if (!coded)
        return;

    EXPECT_EQ(coded->info, decoded.info);
    // The bitmap must hold no pixels, so a matching page can come from the copied data alone.
    EXPECT_TRUE(coded->bitmap.coded_only());
    EXPECT_EQ(coded->bitmap.palette, decoded.bitmap.palette);
    // Plain and protected: the copied data goes through the cipher like any stream.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        // The second round overwrites the first file; each is checked fully before the next is
        // written.
        const fs::path copied = folder.path() / "copied.pdf";
        std::string error;
        ASSERT_EQ(write_image_document(
                      copied, coded->bitmap, c.code, 72,
                      [&](pdf::PdfDocument& d) { d.SetEncryption(encrypted ? 1 : 0); }, &error),
                  pdf::Status::ok)
            << error;
        EXPECT_TRUE(qpdf_check(copied).clean);
        // Both rounds are compared with the same unencrypted reference, so a cipher slip would
        // show as differing pixels.
        EXPECT_EQ(differing_pixels(mutool_render(copied, 1, 72), expected), 0U);
        const auto images = pdfimages_list(copied);
        ASSERT_EQ(images.size(), 1U);
        // pdfimages reports Flate data as "image" and fax data as "ccitt", so this catches a
        // document that stored the picture in another coding.
        EXPECT_EQ(images[0].enc, c.code == flate ? "image" : "ccitt");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CodedCopy, testing::ValuesIn(copy_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A PNG whose image data is damaged or cut short is decoded (and so refused), never copied.
TEST(CodedCopy, DamagedPngDataIsNotCopied) {
    const TempFolder folder;
    const fs::path image = folder.path() / "image.png";
    write_png(image, {PNG_COLOR_TYPE_RGB, 8});
    const std::string whole = read_file(image);
    imaging::CopyableCodings wanted;
    wanted.png = true;
    // The intact file has to be accepted first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(imaging::read_coded_image(image.string(), 0, 0, wanted));

    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = whole;
    // The chunk data starts 4 bytes after the "I" of IDAT, so this is its seventh byte, past the
    // 2-byte zlib header. The exclusive or is certain to change it, and the length stays the same.
    flipped[whole.find("IDAT") + 10] ^= 0x40; // the CRC no longer matches
    // Going back 4 bytes from IEND also removes that chunk's length field, so the second file ends
    // right after a complete IDAT chunk: the image data is whole and just the end marker is
    // missing.
    const Damage damages[] = {
        {"cut_in_the_data", whole.substr(0, whole.size() / 2)},
        {"cut_after_the_data", whole.substr(0, whole.rfind("IEND") - 4)},
        {"bad_crc", flipped},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const fs::path damaged = folder.path() / (std::string(d.name) + ".png");
        ts::write_bytes(damaged, ts::Bytes(d.bytes.begin(), d.bytes.end()));
        EXPECT_FALSE(imaging::read_coded_image(damaged.string(), 0, 0, wanted));
    }
}

// Coded data alone does not suit another compression: the call fails and says why.
TEST(CodedCopy, CodedDataForAnotherCompressionIsRefused) {
    const TempFolder folder;
    const fs::path image = folder.path() / "image.png";
    write_png(image, {PNG_COLOR_TYPE_RGB, 8});
    imaging::CopyableCodings wanted;
    wanted.png = true;
    const auto coded = imaging::read_coded_image(image.string(), 0, 0, wanted);
    ASSERT_TRUE(coded);
    std::string error;
    // Flate data cannot serve as JPEG, and a bitmap that holds coded data alone offers no pixels
    // to encode instead.
    EXPECT_EQ(
        write_image_document(folder.path() / "out.pdf", coded->bitmap, /*jpeg=*/1, 72, {}, &error),
        pdf::Status::invalid_argument);
    // The message has to name the reason, not just accompany the failed status.
    EXPECT_NE(error.find("no pixels"), std::string::npos) << error;
}

// A JPEG file of noise, too large to be held when read for copying.
fs::path write_large_jpeg(const fs::path& file) {
    imaging::Bitmap bitmap;
    bitmap.width = 320;
    bitmap.height = 240;
    bitmap.bits_per_pixel = 24;
    // 320 pixels of 3 bytes make 960 bytes a row, about 230 thousand bytes in all before coding.
    bitmap.stride = imaging::Bitmap::packed_stride(bitmap.width, 24);
    bitmap.pixels.resize(bitmap.stride * static_cast<std::size_t>(bitmap.height));
    // Noise compresses badly, which keeps the JPEG large. The fixed seed gives the same picture in
    // each run.
    std::mt19937 noise(7);
    for (auto& byte : bitmap.pixels)
        byte = static_cast<std::uint8_t>(noise());
    const std::vector<std::uint8_t> jpeg = pdf::encode_jpeg(bitmap, 90);
    ts::write_bytes(file, ts::Bytes(jpeg.begin(), jpeg.end()));
    return file;
}

// Allows JPEG copying and leaves the other codings at their defaults.
imaging::CopyableCodings jpeg_wanted() {
    imaging::CopyableCodings wanted;
    wanted.jpeg = true;
    return wanted;
}

// A large JPEG file is copied into the document from the file itself: the stream is the
// file's bytes in a plain document, through the cipher in a protected one, and while an MD5
// of the document is kept (reproducible output).
TEST(CodedCopy, LargeJpegIsCopiedFromItsFile) {
    if (!readers_available())
        GTEST_SKIP() << "the PDF readers are not installed";
    const TempFolder folder;
    const fs::path image = write_large_jpeg(folder.path() / "noise.jpg");
    const std::string file = read_file(image);
    // Guards the premise: with a smaller file the test could pass without touching the path that
    // reads from disk.
    ASSERT_GT(file.size(), 64U * 1024);
    const auto coded = imaging::read_coded_image(image.string(), 0, 0, jpeg_wanted());
    ASSERT_TRUE(coded);
    ASSERT_NE(coded->bitmap.jpeg, nullptr);
    // A run that is set, with fewer bytes in memory than the file has, shows that the rest is
    // still to be read from the file when the document is written.
    ASSERT_NE(coded->bitmap.jpeg->run, nullptr);
    EXPECT_LT(coded->bitmap.jpeg->bytes.size(), file.size());

    struct Way {
        const char* name;
        bool encrypted;
        bool digest;
    };
    // Holds the page of the plain document, which comes first in the list; the other two are
    // compared with it.
    std::optional<Raster> first;
    for (const Way& way : {Way{"plain", false, false}, Way{"protected", true, false},
                           Way{"reproducible", false, true}}) {
        SCOPED_TRACE(way.name);
        const fs::path pdf = folder.path() / (std::string(way.name) + ".pdf");
        // The variable is set for this one write and removed before the status is asserted,
        // because a failing ASSERT would leave the test and let the setting leak into later ones.
        if (way.digest)
            ::setenv("SOURCE_DATE_EPOCH", "1", 1);
        std::string error;
        const pdf::Status status = write_image_document(
            pdf, coded->bitmap, /*jpeg=*/1, 72,
            [&](pdf::PdfDocument& d) { d.SetEncryption(way.encrypted ? 1 : 0); }, &error);
        ::unsetenv("SOURCE_DATE_EPOCH");
        ASSERT_EQ(status, pdf::Status::ok) << error;
        EXPECT_TRUE(qpdf_check(pdf).clean);
        const auto images = pdfimages_list(pdf);
        ASSERT_EQ(images.size(), 1U);
        EXPECT_EQ(images[0].enc, "jpeg");
        const Raster drawn = mutool_render(pdf, 1, 72);
        ASSERT_EQ(drawn.width, 320);
        if (first)
            EXPECT_EQ(differing_pixels(drawn, *first), 0U);
        else
            first = drawn;
        // With -all, pdfimages writes a JPEG stream out as it is stored, so the extracted file
        // must equal the source byte for byte. The protected document is judged by its rendered
        // page instead.
        if (!way.encrypted) {
            const fs::path prefix = folder.path() / way.name;
            ASSERT_EQ(run({"pdfimages", "-all", pdf.string(), prefix.string()}).exit_code, 0);
            EXPECT_EQ(read_file(prefix.string() + "-000.jpg"), file);
        }
    }
}

// A JPEG file that shrinks between reading and writing fails its image with the reason; the
// stream still ends at its announced length, so the document stays whole and takes the
// next image.
TEST(CodedCopy, JpegFileCutAfterReadingFailsAloneAndTheDocumentStaysWhole) {
    if (!readers_available())
        GTEST_SKIP() << "the PDF readers are not installed";
    const TempFolder folder;
    const fs::path image = write_large_jpeg(folder.path() / "noise.jpg");
    const auto coded = imaging::read_coded_image(image.string(), 0, 0, jpeg_wanted());
    // The file must be one that is read again at writing time; data held in memory would not
    // notice the cut below.
    ASSERT_TRUE(coded && coded->bitmap.jpeg && coded->bitmap.jpeg->run);
    // The cut comes after reading, so the bitmap still describes the full length while half of the
    // bytes are gone.
    fs::resize_file(image, fs::file_size(image) / 2);

    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "protected" : "plain");
        // Both rounds use this name. The first document is destroyed at the end of its round,
        // before the second one opens the file.
        const fs::path pdf = folder.path() / "out.pdf";
        auto document = pdf::create_pdf_document();
        document->SetEncryption(encrypted ? 1 : 0);
        ASSERT_EQ(document->SetFileName(pdf.string()), pdf::Status::ok);
        ASSERT_EQ(document->BeginDoc(), pdf::Status::ok);
        int id = 0;
        // The bytes run out while the image is being added, so this call itself reports the
        // failure and not a later one.
        EXPECT_TRUE(pdf::failed(document->AddImageFromBitmap(coded->bitmap, 1, id)));
        EXPECT_NE(document->last_error().find("could not be read to its end"), std::string::npos)
            << document->last_error();
        const fs::path png = folder.path() / "other.png";
        // A different, small image takes the place of the failed one and shows that the document
        // still accepts work. It is decoded, so it does not depend on its file any more.
        write_png(png, {PNG_COLOR_TYPE_RGB, 8});
        const imaging::DecodedImage other = imaging::decode_image(png.string());
        ASSERT_EQ(document->SetPageWidth(other.bitmap.width), pdf::Status::ok);
        ASSERT_EQ(document->SetPageHeight(other.bitmap.height), pdf::Status::ok);
        ASSERT_EQ(document->AddImageFromBitmap(other.bitmap, 0, id), pdf::Status::ok);
        ASSERT_EQ(document->ShowImage(id, 0, 0, other.bitmap.width, other.bitmap.height, 0),
                  pdf::Status::ok);
        ASSERT_EQ(document->EndDoc(), pdf::Status::ok);
        // qpdf compares stream lengths with the file structure, so a stream that stopped short of
        // its announced length would show here.
        EXPECT_TRUE(qpdf_check(pdf).clean) << qpdf_check(pdf).output;
        // The page shows just the second image; the failed one must not be listed.
        EXPECT_EQ(pdfimages_list(pdf).size(), 1U);
    }
}

} // namespace
