/*
 * Plans a list of frames and compares the result with a table that gives, for one output mode and
 * prefix choice, the expected PDF names and the frame indexes in each. A single parameterised test
 * serves every row: it turns the row's paths into frames, adds fixed settings, and checks the
 * mode, the number of documents and then each document in order.
 */
#include "converter/engine/document_plan.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct PlanCase {
    const char* name;
    OutputMode mode;
    bool use_prefix;
    std::vector<std::string> paths; // one frame each, in survey order
    std::vector<PlannedDocument> expected;
};

// gtest finds this by argument-dependent lookup and shows a failing row by its name instead of
// dumping the struct's bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class PlanDocuments : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanDocuments, GroupsAndNamesTheFrames) {
    const PlanCase& c = GetParam();
    FrameList frames;
    for (const std::string& path : c.paths) {
        FrameRecord frame;
        frame.path = path;
        frames.push_back(frame);
    }
    SessionSettings settings;
    settings.mode = c.mode;
    settings.output = "/out/book.pdf";
    settings.use_prefix = c.use_prefix;
    settings.prefix = "x_";
    const DocumentPlan plan = plan_documents(frames, settings, "/out/");
    EXPECT_EQ(plan.mode, c.mode);
    // Must stop the test on a mismatch, because the loop below indexes plan.documents by the
    // expected count.
    ASSERT_EQ(plan.documents.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(plan.documents[i].file_name, c.expected[i].file_name) << i;
        EXPECT_EQ(plan.documents[i].frames, c.expected[i].frames) << i;
    }
}

// The numbers in braces index paths. The folder row switches the prefix on and still expects names
// without x_, and /a/b becomes a_b, so its name differs from those of /a and /b.
const PlanCase plan_cases[] = {
    {"all_in_one",
     OutputMode::all_in_one,
     false,
     {"/a/1.jpg", "/b/2.tif", "/b/2.tif"},
     {{"/out/book.pdf", {0, 1, 2}}}},
    {"all_in_one_prefix", OutputMode::all_in_one, true, {"/a/1.jpg"}, {{"/out/x_book.pdf", {0}}}},
    {"all_in_one_without_frames", OutputMode::all_in_one, false, {}, {}},
    {"per_file_frames_of_one_file_together",
     OutputMode::one_per_file,
     false,
     {"/a/1.jpg", "/b/2.tif", "/b/2.tif", "/a/3.png"},
     {{"/out/1.pdf", {0}}, {"/out/2.pdf", {1, 2}}, {"/out/3.pdf", {3}}}},
    {"per_file_prefix", OutputMode::one_per_file, true, {"/a/1.jpg"}, {{"/out/x_1.pdf", {0}}}},
    // A file named twice apart makes two documents of the same name, as it always has.
    {"per_file_same_file_apart",
     OutputMode::one_per_file,
     false,
     {"/a/1.jpg", "/a/2.jpg", "/a/1.jpg"},
     {{"/out/1.pdf", {0}}, {"/out/2.pdf", {1}}, {"/out/1.pdf", {2}}}},
    {"per_folder_in_order_of_first_appearance",
     OutputMode::one_per_dir,
     true,
     {"/b/1.jpg", "/a/2.jpg", "/b/3.jpg", "/a/b/4.jpg"},
     {{"/out/b.pdf", {0, 2}}, {"/out/a.pdf", {1}}, {"/out/a_b.pdf", {3}}}},
};

INSTANTIATE_TEST_SUITE_P(Modes, PlanDocuments, testing::ValuesIn(plan_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
