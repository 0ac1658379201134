#include "converter/engine/frame_survey.hpp"
#include "converter/engine/page_pipeline.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

std::vector<FrameRecord> frames_of(const std::vector<std::string>& files) {
    FrameSurvey survey = survey_frames(
        files, [] { return false; }, [](std::string line) { ADD_FAILURE() << line; });
    return std::move(survey.frames);
}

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
    const std::vector<FrameRecord> frames = frames_of(
        {(samples / "photos/cover.png").string(), gone.string(),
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

// A pipeline whose pages are never taken stops its workers and goes.
TEST_P(PipelineLimitsTest, GoesWithPagesInFlight) {
    const std::vector<FrameRecord> one = frames_of({(samples / "photos/cover.png").string()});
    ASSERT_EQ(one.size(), 1u);
    const std::vector<FrameRecord> frames(40, one[0]);
    const PageRenderer renderer(ImageCodes{1, 4});
    for (const std::size_t taken : {0u, 1u, 3u}) {
        PagePipeline pipeline(renderer, frames, GetParam().limits);
        for (std::size_t i = 0; i < taken; ++i)
            EXPECT_TRUE(pipeline.take(i * 2).image);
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
