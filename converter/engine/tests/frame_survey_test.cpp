/*
 * Checks the survey that turns input paths into frames, and the wording of the lines reported for
 * files it cannot use. Two survey tests go through a helper that never asks to stop and gathers
 * the problem lines beside the result; the last one asks to stop at once. Inputs are sample images
 * and damaged files written into a temporary folder.
 */
#include "converter/engine/failure_reason.hpp"
#include "converter/engine/frame_survey.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const fs::path samples = fs::path(FOLIONIC_SOURCE_DIR) / "samples";

TEST(FailureLine, JoinsWordsAndReason) {
    struct Case {
        const char* words;
        const char* reason;
        const char* expected;
    };
    // A leading capital is lowered after the colon (No space becomes no space) but kept in OS/2,
    // and a reason that already ends in a full stop does not get a second one.
    const Case cases[] = {
        {"Cannot convert a.png", "the PNG data ends early",
         "Cannot convert a.png: the PNG data ends early."},
        {"Cannot convert a.png", "the PNG data ends early.",
         "Cannot convert a.png: the PNG data ends early."},
        {"Cannot convert a.png", "", "Cannot convert a.png."},
        {"Cannot write a.pdf", "No space left on device",
         "Cannot write a.pdf: no space left on device."},
        {"Cannot convert a.bmp", "OS/2 bitmaps are not read",
         "Cannot convert a.bmp: OS/2 bitmaps are not read."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_line(c.words, c.reason), c.expected) << c.reason;
}

TEST(FailureLine, ReasonNamesTheSubjectOnlyOnce) {
    EXPECT_EQ(without_subject("cannot write /o/a.pdf: it is a folder", "/o/a.pdf"),
              "it is a folder");
    // The path named here is the folder /o, not the subject /o/a.pdf, so nothing is cut; dropping
    // the lead would lose which folder was meant.
    EXPECT_EQ(without_subject("cannot create a file in /o: Permission denied", "/o/a.pdf"),
              "cannot create a file in /o: Permission denied");
    EXPECT_EQ(without_subject("the page has no size", "/o/a.pdf"), "the page has no size");
}

struct Surveyed {
    FrameSurvey survey;
    std::vector<std::string> problems;
};

Surveyed survey(const std::vector<std::string>& files) {
    Surveyed result;
    result.survey = survey_frames(
        files, [] { return false; },
        [&](std::string line) { result.problems.push_back(std::move(line)); });
    return result;
}

TEST(FrameSurvey, ReadsEveryFrameOfEveryFile) {
    const Surveyed s =
        survey({(samples / "scans/scan.tif").string(), (samples / "drawing.emf").string(),
                (samples / "photos/cover.jpg").string()});
    EXPECT_TRUE(s.problems.empty());
    EXPECT_TRUE(s.survey.completed);
    // Three pages from scan.tif at 0 to 2, then the metafile at 3 and the photo at 4: frames
    // follow the order of the files and, within a file, of its pages.
    ASSERT_EQ(s.survey.frames.size(), 5u);
    double pixels = 0;
    for (const FrameRecord& frame : s.survey.frames)
        pixels += frame.pixel_count();
    EXPECT_EQ(s.survey.total_pixels, pixels);
    EXPECT_EQ(s.survey.frames[2].frame_index, 2);
    EXPECT_EQ(s.survey.frames[3].image_type, metafile_type);
}

TEST(FrameSurvey, NamesEachFileThatCannotBeAPageWithTheReason) {
    testing_support::TempDir dir;
    const fs::path truncated = dir / "truncated.png";
    // Just the eight signature bytes, so the file starts as a PNG but ends before its first chunk.
    testing_support::write_text(truncated, "\x89PNG\r\n\x1a\n");
    const fs::path text = dir / "text.jpg";
    testing_support::write_text(text, "not an image at all");
    const fs::path emf = dir / "broken.emf";
    testing_support::write_text(emf, "no metafile");
    fs::create_directories(dir / "folder.png");
    const fs::path missing = dir / "missing.bmp";

    const Surveyed s =
        survey({truncated.string(), text.string(), emf.string(), (dir / "folder.png").string(),
                missing.string(), (samples / "photos/cover.png").string()});
    // One frame from the good file, which comes last: five failures before it do not end the
    // survey.
    EXPECT_EQ(s.survey.frames.size(), 1u);
    ASSERT_EQ(s.problems.size(), 5u);
    const std::string paths[] = {truncated.string(), text.string(), emf.string(),
                                 (dir / "folder.png").string(), missing.string()};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(s.problems[i]);
        const std::string lead = "Cannot convert " + paths[i] + ": ";
        // rfind with start 0 can match at the very beginning only, which makes this a test for a
        // prefix.
        ASSERT_EQ(s.problems[i].rfind(lead, 0), 0u);
        // The reason reads on from the fixed words: lower case, one full stop at the end.
        const std::string reason = s.problems[i].substr(lead.size());
        // The last check in this loop reads reason[size - 2], which needs two characters.
        ASSERT_GE(reason.size(), 2u);
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(reason[0])));
        EXPECT_EQ(reason.back(), '.');
        EXPECT_NE(reason[reason.size() - 2], '.');
    }
    EXPECT_NE(s.problems[3].find("not a regular file"), std::string::npos);
    EXPECT_NE(s.problems[4].find("does not exist"), std::string::npos);
}

TEST(FrameSurvey, StopRequestEndsItEarly) {
    std::vector<std::string> problems;
    const FrameSurvey s = survey_frames(
        {(samples / "photos/cover.jpg").string(), (samples / "photos/cover.png").string()},
        [] { return true; }, [&](std::string line) { problems.push_back(std::move(line)); });
    // Both files are good samples, so the empty list can come from the stop request alone.
    EXPECT_FALSE(s.completed);
    EXPECT_TRUE(s.frames.empty());
}

} // namespace
