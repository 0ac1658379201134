#include "converter/engine/document_run.hpp"
#include "converter/engine/failure_reason.hpp"
#include "converter/engine/frame_survey.hpp"
#include "converter/engine/page_pipeline.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

std::vector<FrameRecord> frames_of(const std::vector<std::string>& files) {
    const FrameSurvey survey = survey_frames(
        files, [] { return false; }, [](std::string line) { ADD_FAILURE() << line; });
    return {survey.frames.begin(), survey.frames.end()};
}

// The page sizes (points) pdfinfo reads from `pdf`.
std::vector<std::pair<double, double>> page_sizes(const fs::path& pdf) {
    const std::string command = "pdfinfo -f 1 -l 1000 '" + pdf.string() + "' 2>&1";
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        ::pclose(pipe);
    }
    std::vector<std::pair<double, double>> sizes;
    const std::regex size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size);
         it != std::sregex_iterator(); ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

std::pair<double, double> points(const FrameRecord& frame) {
    return {frame.width * 72.0 / frame.dpi_x, frame.height * 72.0 / frame.dpi_y};
}

// Renders `order` of `frames` into one document at `pdf`; the reasons of failed pages are
// collected.
std::vector<std::string>
render_document(const fs::path& pdf, const std::vector<FrameRecord>& frames,
                const std::vector<std::size_t>& order,
                std::uint64_t rows_threshold = imaging::rows_threshold_bytes) {
    std::vector<std::string> reasons;
    PdfCalls calls(pdf::create_pdf_document());
    const PageRenderer renderer(ImageCodes{}, rows_threshold);
    calls.SetFileName(pdf.string());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const FrameRecord& frame = frames[order[i]];
        calls.SetResolutionXY(frame.dpi_x, frame.dpi_y);
        if (i == 0)
            calls.BeginDoc();
        else
            calls.NewPage();
        try {
            renderer.render(frame, calls);
        } catch (const PageError& error) {
            reasons.push_back(error.what());
        } catch (const ComponentError& error) { // a frame read by rows fails in the component
            reasons.push_back(reason_of(error));
        }
    }
    calls.EndDoc();
    return reasons;
}

// Pages whose pixels are not square, or whose resolution is no whole number of dots per
// inch: each side at its own resolution, as the file states it. A metafile's page is its
// reference device's millimetres (micrometres where the header has them), at 72 / 25.4
// points per millimetre; where its picture frame is larger, the pixels that hold the frame
// at the device's own density.
struct PageSizeCase {
    const char* path; // in the shared test data
    double width;     // points
    double height;
};

void PrintTo(const PageSizeCase& c, std::ostream* os) { *os << c.path; }

const PageSizeCase page_size_cases[] = {
    {"tiff/libtiff.net/fax2d.tif", 609.88, 794.94},         // 204 × 98 dpi
    {"tiff/libtiff.net/g3test.tif", 609.88, 810.37},        // 204 × 98 dpi
    {"tiff/pillow/total-pages-zero.tif", 609.88, 792.00},   // 204 × 196 dpi
    {"bmp/bmpsuite-g/pal8nonsquare.bmp", 126.98, 64.01},    // 2835 × 1417 dots per metre
    {"png/pngsuite/cdun2c08.png", 90.71, 90.71},            // 1000 dots per metre
    {"emf/chromium/test4.emf", 907.09, 680.31},             // 320 × 240 mm, 111.125 dpi
    {"emf/libemf2svg/test-007.emf", 765.35, 575.43},        // 270 × 203 mm, no micrometres
    {"emf/libemf2svg/test-179.emf", 1366.00, 768.00},       // 481.894 × 270.933 mm: 72.0001 dpi
    {"emf/libreoffice/TestDrawString.emf", 907.09, 680.31}, // 99.06 × 146.90 dpi
    {"emf/libemf2svg-ea/EA-test-file-101.emf", 577.44, 796.08}, // 203.708 × 280.839 mm
    // Frames larger than the device: 1366 × 850 pixels at 72.0001 dpi; 4859 pixels across
    // at 4750 per 201.083 mm; 14032 pixels across at 10205 per 216 mm.
    {"emf/libemf2svg/test-181.emf", 1366.00, 850.00},
    {"emf/libemf2svg/test-068.emf", 583.08, 817.68},
    {"emf/libuemf/test_libuemf_ref.emf", 841.90, 790.87},
};

class PageSize : public testing::TestWithParam<PageSizeCase> {};

TEST_P(PageSize, EachSideAtItsOwnResolution) {
    const fs::path file = fs::path(FOLIONIC_TESTDATA_DIR) / GetParam().path;
    if (!fs::exists(file))
        GTEST_SKIP() << "shared test data not found at " << FOLIONIC_TESTDATA_DIR;
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    const std::vector<FrameRecord> frames = frames_of({file.string()});
    ASSERT_FALSE(frames.empty());
    testing_support::TempDir dir;
    EXPECT_TRUE(render_document(dir / "page.pdf", frames, {0}).empty());
    const auto sizes = page_sizes(dir / "page.pdf");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, GetParam().width, 0.01);
    EXPECT_NEAR(sizes[0].second, GetParam().height, 0.01);
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, PageSize, testing::ValuesIn(page_size_cases));

// Writes a G4 fax page of `width` × `height` pixels at `dpi_x` × `dpi_y` holding a black
// ellipse that is round on paper: its pixel radii are in the ratio of the resolutions.
void write_fax_with_circle(const fs::path& file, std::uint32_t width, std::uint32_t height,
                           float dpi_x, float dpi_y, double radius_inches) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi_x);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi_y);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const double rx = radius_inches * dpi_x;
    const double ry = radius_inches * dpi_y;
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        const double dy = (y + 0.5 - height / 2.0) / ry;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / rx;
            if (dx * dx + dy * dy <= 1.0)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); // 1 = black
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

TEST(PageRenderer, FaxOfOblongPixelsShowsRoundCircles) {
    if (std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mutool is not installed";
    testing_support::TempDir dir;
    // 4 × 4 inches at 200 × 100 dpi, a circle of 1.5 inches radius.
    write_fax_with_circle(dir / "fax.tif", 800, 400, 200.0f, 100.0f, 1.5);
    const std::vector<FrameRecord> frames = frames_of({(dir / "fax.tif").string()});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(render_document(dir / "fax.pdf", frames, {0}).empty());
    const std::string command = "mutool draw -q -r 72 -c gray -o '" + (dir / "page.pgm").string() +
                                "' '" + (dir / "fax.pdf").string() + "' 1 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::ifstream in(dir / "page.pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    ASSERT_EQ(magic, "P5");
    EXPECT_EQ(width, 288);
    EXPECT_EQ(height, 288);
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[static_cast<std::size_t>(y) * width + x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no ink on the page";
    const double across = right - left + 1;
    const double down = bottom - top + 1;
    EXPECT_NEAR(across, 216, 3); // 3 inches at 72 dpi
    EXPECT_NEAR(down / across, 1.0, 0.01);
}

TEST(PageRenderer, PictureInEmfPlusAloneIsRefusedWithItsReason) {
    const fs::path file =
        fs::path(FOLIONIC_TESTDATA_DIR) / "emf/libreoffice/TestDrawStringTransparent.emf";
    if (!fs::exists(file))
        GTEST_SKIP() << "shared test data not found at " << FOLIONIC_TESTDATA_DIR;
    const std::vector<FrameRecord> frames = frames_of({file.string()});
    ASSERT_EQ(frames.size(), 1u);
    testing_support::TempDir dir;
    PdfCalls calls(pdf::create_pdf_document());
    calls.SetFileName((dir / "plus.pdf").string());
    calls.SetResolutionXY(frames[0].dpi_x, frames[0].dpi_y);
    calls.BeginDoc();
    try {
        PageRenderer(ImageCodes{}).render(frames[0], calls);
        ADD_FAILURE() << "the page was drawn";
    } catch (const std::exception& error) {
        EXPECT_EQ(failure_line("Cannot convert x.emf", reason_of(error)),
                  "Cannot convert x.emf: EMF+ drawing is not supported.");
    }
    calls.Abort();
}

TEST(PageRenderer, RendersAnyFrameInAnyOrder) {
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    const std::vector<FrameRecord> frames = frames_of(
        {(samples / "scans/scan.tif").string(), (samples / "drawing.emf").string(),
         (samples / "photos/cover.png").string(), (samples / "photos/palette.bmp").string()});
    ASSERT_EQ(frames.size(), 6u);
    testing_support::TempDir dir;
    const std::vector<std::size_t> order = {5, 2, 3, 0, 4, 1, 2};
    EXPECT_TRUE(render_document(dir / "any.pdf", frames, order).empty());
    const auto sizes = page_sizes(dir / "any.pdf");
    ASSERT_EQ(sizes.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto expected = points(frames[order[i]]);
        EXPECT_NEAR(sizes[i].first, expected.first, 0.5) << i;
        EXPECT_NEAR(sizes[i].second, expected.second, 0.5) << i;
    }
}

TEST(PageRenderer, FailedFrameLeavesAnEmptyPageOfItsSizeAndTheReason) {
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    testing_support::TempDir dir;
    const fs::path png = dir / "cut.png";
    fs::copy_file(samples / "photos/cover.png", png);
    const std::vector<FrameRecord> frames = frames_of({png.string()});
    ASSERT_EQ(frames.size(), 1u);
    // The header stays readable, the pixel data is cut off.
    fs::resize_file(png, fs::file_size(png) / 2);

    const std::vector<std::string> reasons = render_document(dir / "cut.pdf", frames, {0});
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(reasons[0].empty());
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(reasons[0][0]))) << reasons[0];
    EXPECT_NE(reasons[0].back(), '.') << reasons[0];
    const auto sizes = page_sizes(dir / "cut.pdf");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, points(frames[0]).first, 0.5);

    fs::remove(png);
    PdfCalls calls(pdf::create_pdf_document());
    EXPECT_THROW(PageRenderer(ImageCodes{}).prepare(frames[0]), PageError);
}

TEST(PageRenderer, PreparesFramesOnSeveralThreadsAtOnce) {
    const std::vector<FrameRecord> frames = frames_of(
        {(samples / "scans/scan.tif").string(), (samples / "photos/cover.jpg").string(),
         (samples / "photos/cover.png").string(), (samples / "photos/palette.bmp").string()});
    const PageRenderer renderer(ImageCodes{/*color=*/0, /*black_and_white=*/4});
    std::vector<PreparedPage> alone;
    for (const FrameRecord& frame : frames)
        alone.push_back(renderer.prepare(frame));

    std::vector<PreparedPage> together(frames.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i)
        threads.emplace_back([&, i] { together[i] = renderer.prepare(frames[i]); });
    for (std::thread& thread : threads)
        thread.join();

    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].path);
        ASSERT_TRUE(alone[i].bitmap && together[i].bitmap);
        EXPECT_EQ(together[i].code, alone[i].code);
        EXPECT_EQ(together[i].bitmap->pixels, alone[i].bitmap->pixels);
        EXPECT_EQ(together[i].bitmap->palette, alone[i].bitmap->palette);
    }
    // The codes follow the frames: 1-bit and JPEG frames have their own.
    EXPECT_EQ(together[0].code, 4);
    EXPECT_EQ(together[3].code, 1);
}

// Writes an 8-bit grey TIFF, LZW-coded in strips of seven rows, with a pattern.
void write_grey_tiff(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 7);
    std::vector<std::uint8_t> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) % 11) & 0xFF);
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

// A frame past the renderer's threshold is read by rows straight into its image stream: the
// document is the one the frame decoded whole gives, byte for byte, and a frame whose data
// ends part way fails alone with the decoder's reason.
TEST(PageRenderer, LargeFramesAreReadByRowsIntoTheSameDocument) {
    const testing_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    testing_support::TempDir dir;
    const fs::path grey = dir / "grey.tif";
    write_grey_tiff(grey, 300, 200);
    const fs::path cut = dir / "cut.tif";
    write_grey_tiff(cut, 300, 200);
    const std::vector<FrameRecord> frames =
        frames_of({grey.string(), (samples / "photos/cover.png").string(),
                   (samples / "photos/cover.jpg").string(), cut.string()});
    ASSERT_EQ(frames.size(), 4u);
    // Strips in the middle are overwritten with codes LZW has not defined yet; the directory,
    // written after them, is kept.
    {
        std::fstream file(cut, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(fs::file_size(cut) / 2));
        const std::string garbage(4096, '\xFF');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    const PageRenderer renderer(ImageCodes{}, 0);
    const PreparedPage page = renderer.prepare(frames[0]);
    EXPECT_TRUE(page.rows);
    EXPECT_FALSE(page.bitmap);
    EXPECT_FALSE(renderer.prepare(frames[2]).rows); // JPEG is decoded whole

    // The PNG is left out: decoded whole it would have its data copied instead.
    const std::vector<std::size_t> order{0, 2};
    EXPECT_TRUE(render_document(dir / "whole.pdf", frames, order).empty());
    EXPECT_TRUE(render_document(dir / "rows.pdf", frames, order, 0).empty());
    auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(bytes(dir / "whole.pdf") == bytes(dir / "rows.pdf"));

    const std::vector<std::string> reasons = render_document(dir / "cut.pdf", frames, {0, 3, 1}, 0);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("TIFF"), std::string::npos) << reasons[0];
    EXPECT_EQ(page_sizes(dir / "cut.pdf").size(), 3u);
}

} // namespace

// A frame whose coded data suits its page's code is never decoded: the page carries the file's
// data alone. Other codes get the pixels.
TEST(PageRenderer, CopiesCodedDataWhereTheCodeTakesIt) {
    const auto frames = frames_of(
        {(samples / "photos/cover.jpg").string(), (samples / "photos/cover.png").string(),
         (samples / "scans/scan.tif").string(), (samples / "photos/palette.bmp").string()});
    ASSERT_EQ(frames.size(), 6U); // the TIFF has three pages
    struct Case {
        std::size_t frame;
        ImageCodes codes;
        bool coded;
    };
    const Case cases[] = {
        {0, {0, 4}, true},  // JPEG data goes in as it is whatever the colour code
        {1, {0, 4}, true},  // PNG data for Flate
        {1, {1, 4}, false}, // PNG pixels for DCT
        {2, {0, 4}, true},  // G4 data for G4
        {2, {0, 2}, false}, // G4 pixels coded G3
        {5, {0, 4}, false}, // BMP has no coded data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(frames[c.frame].path + " " + std::to_string(c.codes.color) + "/" +
                     std::to_string(c.codes.black_and_white));
        const PreparedPage page = PageRenderer(c.codes).prepare(frames[c.frame]);
        ASSERT_TRUE(page.bitmap);
        EXPECT_EQ(page.bitmap->coded_only(), c.coded);
        EXPECT_EQ(page.bitmap->width, static_cast<int>(frames[c.frame].width));
    }
}

namespace {

// ---- Pages made ahead (PagePipeline) ----

struct LimitsCase {
    const char* name;
    PipelineLimits limits;
};

void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }

const LimitsCase limits_cases[] = {
    {"one_at_a_time", {}},
    {"two_workers", {2, 2, std::size_t{96} << 20}},
    // Every page exceeds the budget: only the page the writer takes next is made.
    {"budget_of_one_byte", {2, 2, 1}},
    {"more_workers_than_pages", {8, 8, std::size_t{96} << 20}},
};

class PipelineLimitsTest : public testing::TestWithParam<LimitsCase> {};

// Each page comes in its place with its own failure; pages passed over are dropped; the coded
// images equal those made one at a time.
TEST_P(PipelineLimitsTest, PagesComeInOrderWithTheirOwnFailures) {
    testing_support::TempDir dir;
    const fs::path gone = dir / "gone.png";
    fs::copy_file(samples / "photos/cover.png", gone);
    const std::vector<FrameRecord> frames =
        frames_of({(samples / "photos/cover.png").string(), gone.string(),
                   (samples / "photos/palette.bmp").string(), (samples / "scans/scan.tif").string(),
                   (samples / "drawing.emf").string(), (samples / "photos/cover.jpg").string()});
    ASSERT_EQ(frames.size(), 8u); // the TIFF has three pages
    fs::remove(gone);
    const PageRenderer renderer(ImageCodes{0, 4});

    PagePipeline pipeline(renderer, frames, GetParam().limits);
    const PreparedPage first = pipeline.take(0);
    ASSERT_TRUE(first.image);
    EXPECT_FALSE(first.bitmap); // let go once coded
    EXPECT_EQ(first.frame.path, frames[0].path);
    try {
        pipeline.take(1);
        ADD_FAILURE() << "the page of a file that is gone was made";
    } catch (const PageError& error) {
        EXPECT_STREQ(error.what(), "the file is gone");
    }
    const PreparedPage bmp = pipeline.take(2);
    ASSERT_TRUE(bmp.image);
    PreparedPage alone = renderer.prepare(frames[2]);
    renderer.code(alone);
    EXPECT_EQ(*bmp.image->data, *alone.image->data);
    EXPECT_EQ(bmp.image->entries, alone.image->entries);
    // The second and third TIFF pages are passed over.
    const PreparedPage metafile = pipeline.take(6);
    EXPECT_EQ(metafile.frame.image_type, metafile_type);
    EXPECT_FALSE(metafile.image);
    const PreparedPage jpeg = pipeline.take(7);
    ASSERT_TRUE(jpeg.image);
    EXPECT_NE(jpeg.image->entries.find("/DCTDecode"), std::string::npos);
}

// Frames read by rows among pages made ahead: the writer makes them when it takes them, so the
// documents, the failure of the one whose data ends part way and the pages done in their order
// are those pages made one at a time give. A large frame whose coded data is small enough to
// hold is still copied.
TEST_P(PipelineLimitsTest, FramesReadByRowsWriteTheSameAsOneAtATime) {
    const testing_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    testing_support::TempDir dir;
    const fs::path grey = dir / "grey.tif";
    write_grey_tiff(grey, 600, 400);
    const fs::path cut = dir / "cut.tif";
    write_grey_tiff(cut, 600, 400);
    {
        std::fstream file(cut, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(fs::file_size(cut) / 2));
        const std::string garbage(4096, '\xFF');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::vector<FrameRecord> frames =
        frames_of({(samples / "photos/cover.jpg").string(), grey.string(),
                   (samples / "photos/cover.png").string(), (samples / "scans/scan.tif").string(),
                   cut.string(), (samples / "drawing.emf").string(), grey.string(),
                   (samples / "photos/palette.bmp").string()});
    ASSERT_EQ(frames.size(), 10u); // the scan has three pages
    // Above this, grey (240,000 bytes of pixels) and the PNG (180,000) are read by rows or
    // copied; the rest is made ahead.
    const std::uint64_t threshold = 100000;
    const PageRenderer renderer(ImageCodes{0, 4}, threshold);
    const std::vector<bool> by_rows = {false, true, true,  false, false,
                                       false, true, false, true,  false};
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(renderer.reads_by_rows(frames[i]), by_rows[i]) << frames[i].path;
    const PreparedPage png = renderer.prepare(frames[2]);
    ASSERT_TRUE(png.bitmap);
    EXPECT_TRUE(png.bitmap->coded_only()); // its data is copied
    EXPECT_TRUE(renderer.prepare(frames[1]).rows);

    DocumentPlan plan;
    plan.documents = {{(dir / "first.pdf").string(), {0, 1, 2, 3, 4}},
                      {(dir / "second.pdf").string(), {5, 6, 7, 8, 9}}};
    struct Result {
        std::vector<std::string> documents;
        std::vector<std::string> problems;
        std::vector<std::string> pages_done;
    };
    auto write = [&](const PipelineLimits& limits) {
        Result result;
        DocumentRunHooks hooks;
        hooks.stop_requested = [] { return false; };
        hooks.problem = [&](std::string line) { result.problems.push_back(std::move(line)); };
        hooks.page_done = [&](const FrameRecord& frame) {
            result.pages_done.push_back(frame.path + " " + std::to_string(frame.frame_index));
        };
        PdfCalls calls(pdf::create_pdf_document());
        EXPECT_TRUE(write_documents(plan, FrameList(frames), renderer, calls, true, hooks, limits));
        for (const PlannedDocument& document : plan.documents) {
            std::ifstream in(document.file_name, std::ios::binary);
            result.documents.emplace_back(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
            fs::remove(document.file_name);
        }
        return result;
    };
    const Result alone = write({});
    ASSERT_EQ(alone.problems.size(), 1u);
    EXPECT_EQ(alone.problems[0].rfind("Cannot convert " + cut.string() + ": ", 0), 0u)
        << alone.problems[0];
    EXPECT_NE(alone.problems[0].find("TIFF"), std::string::npos) << alone.problems[0];
    EXPECT_EQ(alone.pages_done.size(), frames.size() - 1);
    EXPECT_FALSE(alone.documents[0].empty());

    const Result ahead = write(GetParam().limits);
    EXPECT_EQ(ahead.problems, alone.problems);
    EXPECT_EQ(ahead.pages_done, alone.pages_done);
    ASSERT_EQ(ahead.documents.size(), alone.documents.size());
    for (std::size_t i = 0; i < alone.documents.size(); ++i)
        EXPECT_TRUE(ahead.documents[i] == alone.documents[i]) << "document " << i << " differs";
}

// A pipeline whose pages are never taken stops its workers and goes.
TEST_P(PipelineLimitsTest, GoesWithPagesInFlight) {
    const std::vector<FrameRecord> one = frames_of({(samples / "photos/cover.png").string()});
    ASSERT_EQ(one.size(), 1u);
    const std::vector<FrameRecord> frames(40, one[0]);
    const PageRenderer renderer(ImageCodes{1, 4}); // coded as DCT: the pixels are decoded
    for (const std::size_t taken : {0u, 1u, 3u}) {
        PagePipeline pipeline(renderer, frames, GetParam().limits);
        for (std::size_t i = 0; i < taken; ++i)
            EXPECT_TRUE(pipeline.take(i * 2).image);
        EXPECT_EQ(pipeline.workers(), taken > 0 ? GetParam().limits.workers : 0u);
    }
}

// Workers start with the first page that needs coding; pages whose data is copied, and
// metafiles, are made by the writer alone. Every page comes as one made alone would.
TEST_P(PipelineLimitsTest, WorkersStartWithTheFirstPageThatNeedsCoding) {
    const auto frames = frames_of(
        {(samples / "photos/cover.jpg").string(), (samples / "drawing.emf").string(),
         (samples / "photos/cover.png").string(), (samples / "scans/scan.tif").string(),
         (samples / "photos/palette.bmp").string(), (samples / "photos/cover.jpg").string(),
         (samples / "photos/palette.bmp").string()});
    ASSERT_EQ(frames.size(), 9U);                  // the TIFF has three pages
    const PageRenderer renderer(ImageCodes{0, 4}); // JPEG, PNG and G4 data copied
    PagePipeline pipeline(renderer, frames, GetParam().limits);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].path);
        const PreparedPage page = pipeline.take(i);
        EXPECT_EQ(page.frame.path, frames[i].path);
        EXPECT_EQ(pipeline.workers(), i < 6 ? 0u : GetParam().limits.workers);
        if (frames[i].image_type == metafile_type)
            continue;
        PreparedPage alone = renderer.prepare(frames[i]);
        renderer.code(alone);
        ASSERT_TRUE(page.image);
        EXPECT_EQ(*page.image->data, *alone.image->data);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, PipelineLimitsTest, testing::ValuesIn(limits_cases));

TEST(PipelineLimits, OneThreadMakesOnePageAtATime) {
    ::unsetenv("FOLIONIC_THREADS");
    const unsigned per_core = pipeline_limits().workers;
    EXPECT_EQ(pipeline_limits(1).workers, 0u);
    EXPECT_EQ(pipeline_limits(3).workers, 3u);
    EXPECT_GT(pipeline_limits(3).pages_ahead, 0u);
    ::setenv("FOLIONIC_THREADS", "1", 1);
    EXPECT_EQ(pipeline_limits().workers, 0u);
    EXPECT_EQ(pipeline_limits(2).workers, 2u); // the setting goes before the variable
    ::setenv("FOLIONIC_THREADS", "2", 1);
    EXPECT_EQ(pipeline_limits().workers, 2u);
    ::setenv("FOLIONIC_THREADS", "two", 1); // not a number: one per core
    EXPECT_EQ(pipeline_limits().workers, per_core);
    ::unsetenv("FOLIONIC_THREADS");
}

} // namespace
