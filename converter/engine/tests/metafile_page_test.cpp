// The real-world metafiles on their pages: whatever a picture draws inside its frame shows on
// the page the survey makes of it, nothing cut off at an edge.
#include "converter/engine/frame_survey.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "metafile/header.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path testdata = FOLIONIC_TESTDATA_DIR;

// A grey raster as mutool draws it.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Renders page 1 of `pdf` at `dpi` without anti-aliasing, so that ink is plainly ink.
std::optional<Grey> render(const fs::path& pdf, double dpi) {
    const fs::path pgm = fs::path(pdf).replace_extension(".pgm");
    const std::string command = "mutool draw -q -A 0 -c gray -F pnm -r " + std::to_string(dpi) +
                                " -o '" + pgm.string() + "' '" + pdf.string() + "' 1 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Grey grey;
    in >> magic >> grey.width >> grey.height >> maximum;
    in.get();
    if (magic != "P5" || grey.width <= 0 || grey.height <= 0 || maximum != 255)
        return std::nullopt;
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    if (!in.read(reinterpret_cast<char*>(grey.pixels.data()),
                 static_cast<std::streamsize>(grey.pixels.size())))
        return std::nullopt;
    return grey;
}

struct Box {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    bool empty() const { return right < left; }
};

// The box around the ink of `grey` inside `within` (pixel edges).
Box ink_box(const Grey& grey, const Box& within) {
    Box box;
    const int x0 = std::max(0, static_cast<int>(std::floor(within.left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(within.top)));
    const int x1 = std::min(grey.width, static_cast<int>(std::ceil(within.right)));
    const int y1 = std::min(grey.height, static_cast<int>(std::ceil(within.bottom)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (grey.pixels[static_cast<std::size_t>(y) * grey.width + x] < 200) {
                box.left = std::min<double>(box.left, x);
                box.top = std::min<double>(box.top, y);
                box.right = std::max<double>(box.right, x + 1);
                box.bottom = std::max<double>(box.bottom, y + 1);
            }
    return box;
}

std::vector<fs::path> metafiles() {
    std::vector<fs::path> files;
    if (fs::is_directory(testdata / "emf"))
        for (const auto& entry : fs::recursive_directory_iterator(testdata / "emf"))
            if (entry.is_regular_file() && entry.path().extension() == ".emf")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Each file is converted as the converter does (survey, page size, playback) and, for
// reference, played at the same scale onto a page with a wide margin all round. Inside the
// picture's frame, the ink of the reference must lie on the page, and the converted page must
// show it at the same place: ink cut at an edge would end there on the page and run on in the
// reference.
TEST(MetafilePages, ShowTheWholePicture) {
    const std::vector<fs::path> files = metafiles();
    if (files.empty())
        GTEST_SKIP() << "shared test data not found at " << testdata;
    if (std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mutool is not installed";
    testing_support::TempDir dir;
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<std::string> problems;
        FrameSurvey survey = survey_frames(
            {file.string()}, [] { return false; },
            [&](std::string line) { problems.push_back(std::move(line)); });
        ASSERT_EQ(survey.frames.size(), 1u) << (problems.empty() ? "" : problems.front());
        const FrameRecord& frame = survey.frames.front();
        const auto header = metafile::read_header(file.string());
        ASSERT_TRUE(header);
        const metafile::Point extent = metafile::picture_extent(*header);

        // The page as the converter makes it: one page pixel per device pixel.
        const fs::path page_pdf = dir / "page.pdf";
        {
            PdfCalls calls(pdf::create_pdf_document());
            calls.SetFileName(page_pdf.string());
            calls.SetResolutionXY(frame.dpi_x, frame.dpi_y);
            calls.BeginDoc();
            try {
                PageRenderer(ImageCodes{}).render(frame, calls);
            } catch (const std::exception&) {
                continue; // a picture in EMF+ records alone: no drawing to place
            }
            calls.EndDoc();
        }
        // About 240 rendered pixels on the page's longer side.
        const double dpi = 240.0 * frame.dpi_x / std::max(frame.width, frame.height);
        // Rendered pixels per device pixel, across and down (the device's two densities).
        const double kx = dpi / frame.dpi_x;
        const double ky = dpi / frame.dpi_y;
        // The reference: the same picture, a whole number `mx`, `my` of rendered pixels (a
        // quarter of the page or more) in from every side.
        const int margin = static_cast<int>(std::max(frame.width, frame.height) / 4 + 1);
        const double mx = std::floor(margin * kx);
        const double my = std::floor(margin * ky);
        const fs::path reference_pdf = dir / "reference.pdf";
        {
            PdfCalls calls(pdf::create_pdf_document());
            calls.SetFileName(reference_pdf.string());
            calls.SetResolutionXY(frame.dpi_x, frame.dpi_y);
            calls.BeginDoc();
            calls.SetPageWidth(static_cast<int>(frame.width) + 2 * margin);
            calls.SetPageHeight(static_cast<int>(frame.height) + 2 * margin);
            // Points per device pixel, as pages are made.
            const double px = 72.0 / frame.dpi_x;
            const double py = 72.0 / frame.dpi_y;
            calls.PlayMetafile(file.string(), mx / kx * px, my / ky * py, px, py);
            calls.EndDoc();
        }

        const auto page = render(page_pdf, dpi);
        const auto reference = render(reference_pdf, dpi);
        ASSERT_TRUE(page && reference);
        const Box frame_on_reference{mx, my, mx + extent.x * kx, my + extent.y * ky};
        const Box frame_on_page{0, 0, extent.x * kx, extent.y * ky};
        const Box drawn = ink_box(*reference, frame_on_reference);
        const Box shown = ink_box(*page, frame_on_page);
        if (drawn.empty())
            continue;
        ++compared;
        constexpr double slack = 2; // rendered pixels of rounding
        EXPECT_GE(drawn.left - mx, -slack) << "ink cut at the left edge";
        EXPECT_GE(drawn.top - my, -slack) << "ink cut at the top edge";
        EXPECT_LE(drawn.right - mx, page->width + slack) << "ink cut at the right edge";
        EXPECT_LE(drawn.bottom - my, page->height + slack) << "ink cut at the bottom edge";
        if (shown.empty()) {
            ADD_FAILURE() << "the page shows nothing of the picture";
            continue;
        }
        EXPECT_NEAR(shown.left, drawn.left - mx, slack);
        EXPECT_NEAR(shown.top, drawn.top - my, slack);
        EXPECT_NEAR(shown.right, drawn.right - mx, slack);
        EXPECT_NEAR(shown.bottom, drawn.bottom - my, slack);
    }
    EXPECT_GT(compared, 40);
}

} // namespace
