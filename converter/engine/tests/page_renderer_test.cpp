#include "converter/engine/frame_survey.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

std::vector<FrameRecord> frames_of(const std::vector<std::string>& files) {
    FrameSurvey survey = survey_frames(
        files, [] { return false; }, [](std::string line) { ADD_FAILURE() << line; });
    return std::move(survey.frames);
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
std::vector<std::string> render_document(const fs::path& pdf,
                                         const std::vector<FrameRecord>& frames,
                                         const std::vector<std::size_t>& order) {
    std::vector<std::string> reasons;
    PdfCalls calls(pdf::create_pdf_document());
    const PageRenderer renderer(ImageCodes{});
    calls.SetFileName(pdf.string());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const FrameRecord& frame = frames[order[i]];
        calls.SetResolution(frame.dpi_x);
        if (i == 0)
            calls.BeginDoc();
        else
            calls.NewPage();
        try {
            renderer.render(frame, calls);
        } catch (const PageError& error) {
            reasons.push_back(error.what());
        }
    }
    calls.EndDoc();
    return reasons;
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

} // namespace
