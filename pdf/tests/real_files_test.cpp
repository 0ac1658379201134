// Real-world files from the shared test data, decoded by the image kit: every bi-level TIFF
// frame through each fax code, and every JPEG file, into documents the readers accept.

#include <gtest/gtest.h>

#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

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

TEST_F(RealFiles, EveryJpegFileGoesIntoTheDocument) {
    const auto frames =
        frames_in(testdata / "jpeg", [](const imaging::ImageInfo&) { return true; });
    ASSERT_FALSE(frames.empty());
    const fs::path pdf = folder_ / "photos.pdf";
    std::string error;
    ASSERT_EQ(write_frames(pdf, frames, 1, error), Status::ok) << error;
    const CheckResult check = qpdf_check(pdf);
    EXPECT_TRUE(check.clean) << check.output;
    EXPECT_TRUE(pdftoppm_renders(pdf, 10));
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

} // namespace
