// Real-world files from the shared test data, decoded by the image kit: every bi-level TIFF
// frame through each fax code, and every JPEG file, into documents the readers accept; a
// Motion-JPEG frame copied with the standard Huffman tables put in.

#include <gtest/gtest.h>

#include "imaging/decoder.hpp"
#include "imaging/frame_rows.hpp"
#include "imaging/image.hpp"
#include "imaging/jpeg_header.hpp"
#include "pdf_test_support.hpp"
#include "platform/tests/scoped_env.hpp"
#include "platform/tests/temp_dir.hpp"

#include <fstream>
#include <sstream>

namespace {

using namespace pdf_test;
using pdf::Status;
namespace fs = std::filesystem;

const fs::path testdata = FOLIONIC_TESTDATA_DIR;

struct Frame {
    fs::path file;
    int index = 0;
};

// Every frame of the files in `folder` (recursively) whose header values `wanted` accepts
// and that the kit decodes.
std::vector<Frame> frames_in(const fs::path& folder,
                             const std::function<bool(const imaging::ImageInfo&)>& wanted) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Frame> frames;
    for (const auto& file : files) {
        try {
            const int count = imaging::probe_image(file.string()).frames;
            for (int i = 0; i < count; ++i) {
                imaging::Image frame;
                frame.SetFrame(i);
                if (wanted(imaging::probe_image(file.string(), i)) && frame.Load(file.string()))
                    frames.push_back({file, i});
            }
        } catch (const std::exception&) {
            // not an image the kit reads
        }
    }
    return frames;
}

imaging::Bitmap bitmap_of(const Frame& frame) {
    imaging::Image image;
    image.SetFrame(frame.index);
    image.Load(frame.file.string());
    return image.MakeBitmap();
}

// Writes one page per frame at 72 dpi with the given code.
Status write_frames(const fs::path& pdf, const std::vector<Frame>& frames, int code,
                    std::string& error) {
    auto document = pdf::create_pdf_document();
    document->SetFileName(pdf.string());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const imaging::Bitmap bitmap = bitmap_of(frames[i]);
        int id = 0;
        for (const Status status :
             {i == 0 ? document->BeginDoc() : document->NewPage(),
              document->SetPageWidth(bitmap.width), document->SetPageHeight(bitmap.height),
              document->AddImageFromBitmap(bitmap, code, id),
              document->ShowImage(id, 0, 0, bitmap.width, bitmap.height, 0),
              document->ReleaseImage(id)})
            if (pdf::failed(status)) {
                error = frames[i].file.string() + ": " + document->last_error();
                return status;
            }
    }
    const Status status = document->EndDoc();
    error = document->last_error();
    return status;
}

class RealFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(testdata))
            GTEST_SKIP() << "shared test data not found at " << testdata;
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    }
    testing_support::TempDir folder_;
};

TEST_F(RealFiles, EveryBilevelTiffFrameShowsItsPixelsWithEachFaxCode) {
    // Fax-sized pages and smaller keep the test quick.
    const auto frames = frames_in(testdata / "tiff", [](const imaging::ImageInfo& info) {
        return info.bits_per_pixel == 1 && std::uint64_t{info.width} * info.height <= 4000000;
    });
    ASSERT_FALSE(frames.empty());
    for (int code : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const fs::path pdf = folder_ / ("fax" + std::to_string(code) + ".pdf");
        std::string error;
        ASSERT_EQ(write_frames(pdf, frames, code, error), Status::ok) << error;
        const CheckResult check = qpdf_check(pdf);
        EXPECT_TRUE(check.clean) << check.output;
        EXPECT_TRUE(pdftoppm_renders(pdf, 10));
        const auto images = pdfimages_list(pdf);
        ASSERT_EQ(images.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(frames[i].file.filename().string() + " frame " +
                         std::to_string(frames[i].index));
            EXPECT_EQ(images[i].enc, "ccitt");
            const Raster drawn = mutool_render(pdf, static_cast<int>(i + 1), 72);
            EXPECT_EQ(differing_pixels(drawn, expected_raster(bitmap_of(frames[i]))), 0u);
        }
    }
}

// The lines of a program's messages.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// What libjpeg says of a JPEG file as it decodes it (warnings on damaged data).
std::vector<std::string> libjpeg_warnings(const fs::path& file) {
    return lines_of(run({"djpeg", "-outfile", "/dev/null", file.string()}).output);
}

// Poppler renders every page of `pdf`, and says of it no more than libjpeg says of `files`:
// where a JPEG's own data is damaged, the copy carries that damage, and libjpeg in poppler
// warns of it as it does decoding the file.
void expect_poppler_renders(const fs::path& pdf, int dpi, const std::vector<fs::path>& files) {
    std::vector<std::string> said_of_files;
    for (const fs::path& file : files)
        for (std::string& line : libjpeg_warnings(file))
            said_of_files.push_back(std::move(line));
    std::string messages;
    EXPECT_TRUE(pdftoppm_renders(pdf, dpi, "", &messages)) << messages;
    for (const std::string& line : lines_of(messages))
        EXPECT_NE(std::find(said_of_files.begin(), said_of_files.end(), line), said_of_files.end())
            << line;
}

TEST_F(RealFiles, EveryJpegFileGoesIntoTheDocument) {
    if (!on_path("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
    const auto frames =
        frames_in(testdata / "jpeg", [](const imaging::ImageInfo&) { return true; });
    ASSERT_FALSE(frames.empty());
    const fs::path pdf = folder_ / "photos.pdf";
    std::string error;
    ASSERT_EQ(write_frames(pdf, frames, 1, error), Status::ok) << error;
    const CheckResult check = qpdf_check(pdf);
    EXPECT_TRUE(check.clean) << check.output;
    std::vector<fs::path> files;
    for (const Frame& frame : frames)
        files.push_back(frame.file);
    expect_poppler_renders(pdf, 10, files);
    const auto images = pdfimages_list(pdf);
    ASSERT_EQ(images.size(), frames.size());
    const CommandResult drawn = run({"mutool", "draw", "-q", "-r", "10", "-o",
                                     (folder_ / "page%d.png").string(), pdf.string()});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.output;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].file.filename().string());
        EXPECT_EQ(images[i].enc, "jpeg");
    }
}

// A Motion-JPEG frame leaves out its Huffman tables. It goes into the document as the file
// with the standard tables put in before its scan, not encoded again: every reader draws it,
// MuPDF exactly as it draws the file itself, and the page shows what the encoded-again page
// showed, less that coding's loss.
TEST_F(RealFiles, MotionJpegFrameIsCopiedWithTheStandardTables) {
    if (!on_path("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
    const fs::path source = testdata / "jpeg/jpeg-decoder/mjpeg.jpg";
    imaging::Image image;
    ASSERT_TRUE(image.Load(source.string()));
    const imaging::Bitmap bitmap = image.MakeBitmap();
    const fs::path copied = folder_ / "copied.pdf";
    ASSERT_EQ(write_image_document(copied, bitmap, 1, 72), Status::ok);
    imaging::Bitmap pixels_alone = bitmap;
    pixels_alone.jpeg.reset();
    const fs::path encoded = folder_ / "encoded.pdf";
    ASSERT_EQ(write_image_document(encoded, pixels_alone, 1, 72), Status::ok);

    const auto images = pdfimages_list(copied);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].enc, "jpeg");
    EXPECT_EQ(images[0].color, "rgb");
    // The stream: the file's bytes, the one DHT segment before the first SOS marker.
    ASSERT_EQ(run({"pdfimages", "-all", copied.string(), (folder_ / "stream").string()}).exit_code,
              0);
    const fs::path stream = folder_ / "stream-000.jpg";
    const std::string file = read_file(source);
    const auto header = imaging::read_jpeg_header(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    ASSERT_TRUE(header);
    const auto segment = imaging::standard_huffman_segment();
    EXPECT_EQ(read_file(stream), file.substr(0, header->first_scan) +
                                     std::string(segment.begin(), segment.end()) +
                                     file.substr(header->first_scan));

    // libjpeg decodes the stream saying what it says of the file: that 6 stray bytes stand
    // before the file's second restart marker.
    const CommandResult djpeg = run({"djpeg", "-outfile", "/dev/null", stream.string()});
    EXPECT_TRUE(djpeg.exit_code == 0 || djpeg.exit_code == 2) << djpeg.output; // 2: warnings
    EXPECT_EQ(lines_of(djpeg.output), libjpeg_warnings(source));
    expect_poppler_renders(copied, 72, {source});

    const Raster page = mutool_render(copied, 1, 72);
    const fs::path reference = folder_ / "file.pnm";
    ASSERT_EQ(run({"mutool", "draw", "-q", "-c", "rgb", "-w", "960", "-h", "720", "-o",
                   reference.string(), source.string()})
                  .exit_code,
              0);
    EXPECT_EQ(differing_pixels(page, read_pnm(reference)), 0u);
    // The same libjpeg decodes it in MuPDF and in the kit: the pixels the encoded-again page
    // started from, exactly.
    EXPECT_EQ(differing_pixels(page, expected_raster(bitmap)), 0u);
    EXPECT_LE(differing_pixels(page, mutool_render(encoded, 1, 72), 48), 960u * 720 / 100);
}

// Every TIFF and PNG frame read by rows becomes the image it becomes decoded whole with Flate,
// byte for byte, in a reproducible document.
TEST_F(RealFiles, EveryFrameReadByRowsGivesTheDocumentOfTheWholeFrame) {
    const testing_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    std::vector<Frame> frames;
    for (const char* folder : {"tiff", "png"})
        for (const Frame& frame :
             frames_in(testdata / folder, [](const imaging::ImageInfo&) { return true; }))
            if (imaging::open_frame_rows(frame.file.string(), frame.index))
                frames.push_back(frame);
    ASSERT_GT(frames.size(), 20u);

    const fs::path whole = folder_ / "whole.pdf";
    std::string error;
    ASSERT_EQ(write_frames(whole, frames, 0, error), Status::ok) << error;

    const fs::path by_rows = folder_ / "rows.pdf";
    auto document = pdf::create_pdf_document();
    document->SetFileName(by_rows.string());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].file.string() + " frame " + std::to_string(frames[i].index));
        const auto rows = imaging::open_frame_rows(frames[i].file.string(), frames[i].index);
        ASSERT_TRUE(rows);
        const int width = rows->layout().width;
        const int height = rows->layout().height;
        int id = 0;
        for (const Status status :
             {i == 0 ? document->BeginDoc() : document->NewPage(), document->SetPageWidth(width),
              document->SetPageHeight(height), document->AddImageFromRows(*rows, id),
              document->ShowImage(id, 0, 0, width, height, 0), document->ReleaseImage(id)})
            ASSERT_EQ(status, Status::ok) << document->last_error();
    }
    ASSERT_EQ(document->EndDoc(), Status::ok) << document->last_error();
    EXPECT_TRUE(read_file(whole) == read_file(by_rows));
}

// A frame whose data ends part way fails alone, with the decoder's reason; the document, with
// the frames before and after it, is whole.
TEST_F(RealFiles, AFrameReadByRowsThatEndsEarlyFailsAlone) {
    const auto frames = frames_in(testdata / "tiff", [](const imaging::ImageInfo& info) {
        return info.frames == 1 && info.bits_per_pixel >= 8 && info.height >= 64;
    });
    fs::path cut;
    for (const Frame& frame : frames) {
        if (!imaging::open_frame_rows(frame.file.string()))
            continue;
        // The second half of the file cut off: the header stays, the last strips are gone.
        const std::string bytes = read_file(frame.file);
        cut = folder_ / "cut.tif";
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        try {
            if (imaging::open_frame_rows(cut.string()))
                break;
        } catch (const std::exception&) {
        }
        cut.clear();
    }
    ASSERT_FALSE(cut.empty()) << "no TIFF frame whose first half is readable";

    const fs::path pdf = folder_ / "cut.pdf";
    auto document = pdf::create_pdf_document();
    document->SetFileName(pdf.string());
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    const imaging::Bitmap good =
        palette_bitmap(8, 8, 8, grey_ramp(8), [](int x, int) { return x; });
    int id = 0;
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            ASSERT_EQ(document->NewPage(), Status::ok);
        }
        ASSERT_EQ(document->SetPageWidth(8), Status::ok);
        ASSERT_EQ(document->SetPageHeight(8), Status::ok);
        if (page == 1) {
            const auto rows = imaging::open_frame_rows(cut.string());
            ASSERT_TRUE(rows);
            EXPECT_EQ(document->AddImageFromRows(*rows, id), Status::failed);
            EXPECT_NE(document->last_error().find("TIFF"), std::string::npos)
                << document->last_error();
            continue;
        }
        ASSERT_EQ(document->AddImageFromBitmap(good, 0, id), Status::ok);
        ASSERT_EQ(document->ShowImage(id, 0, 0, 8, 8, 0), Status::ok);
    }
    ASSERT_EQ(document->EndDoc(), Status::ok) << document->last_error();
    const CheckResult check = qpdf_check(pdf);
    EXPECT_TRUE(check.clean) << check.output;
    EXPECT_EQ(pdfinfo(pdf)["Pages"], "3");
    EXPECT_EQ(differing_pixels(mutool_render(pdf, 3, 72), expected_raster(good)), 0u);
}

} // namespace
