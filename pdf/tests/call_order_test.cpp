// Calls out of order and arguments out of range get a failed status, leave the document as it
// was, and what is finished afterwards is a sound file.

#include <cmath>
#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::PdfDocument;
using pdf::Status;
namespace fs = std::filesystem;

// One call on the document and the status it must return; what labels the step in failure output.
struct Step {
    const char* what;
    std::function<Status(PdfDocument&)> call;
    Status expected;
};

// A sequence of steps run on a fresh document. The flag named defaults to true, so a case states
// it just when it wants to start without a file name.
struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    bool document_written; // the target holds a finished document at the end
    bool named = true;     // the file name is set before the steps
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// Built once and shared by the cases. The red values run 0, 60, 120, 180 across the four columns,
// so x * 60 fits a byte.
const imaging::Bitmap& small_image() {
    static const imaging::Bitmap image = rgb_bitmap(4, 4, [](int x, int) {
        return Colour{static_cast<std::uint8_t>(x * 60), 0, 0};
    });
    return image;
}

// Common steps.
Step begin_expecting(Status expected) {
    return {"BeginDoc", [](PdfDocument& d) { return d.BeginDoc(); }, expected};
}
Step begin() { return begin_expecting(Status::ok); }
Step sized() {
    return {"page size",
            [](PdfDocument& d) {
                const Status s = d.SetPageWidth(4);
                // A failed width is returned at once; otherwise a successful height would hide it.
                return pdf::failed(s) ? s : d.SetPageHeight(4);
            },
            Status::ok};
}
Step end(Status expected = Status::ok) {
    return {"EndDoc", [](PdfDocument& d) { return d.EndDoc(); }, expected};
}
Step add_image(int compression = 0, Status expected = Status::ok) {
    return {"AddImageFromBitmap",
            [compression](PdfDocument& d) {
                // The id is dropped, since this step judges the status alone.
                int id = 0;
                return d.AddImageFromBitmap(small_image(), compression, id);
            },
            expected};
}
Step bad_bitmap(const char* what, std::function<void(imaging::Bitmap&)> spoil) {
    return {what,
            [spoil](PdfDocument& d) {
                // The copy is spoiled, not the shared image, which later steps and cases still
                // need intact.
                imaging::Bitmap bitmap = small_image();
                spoil(bitmap);
                int id = 0;
                return d.AddImageFromBitmap(bitmap, 0, id);
            },
            Status::invalid_argument};
}

// Each case runs from top to bottom. Where refused calls are followed by a successful end(), the
// case also proves that the refusals left the document usable. Where the third field is false, the
// folder must be empty afterwards.
const OrderCase order_cases[] = {
    {"new_page_before_begin",
     {{"NewPage", [](auto& d) { return d.NewPage(); }, Status::wrong_state}},
     false},
    {"end_before_begin", {end(Status::wrong_state)}, false},
    {"image_before_begin", {add_image(0, Status::wrong_state)}, false},
    {"page_count_before_begin",
     {{"GetPageCount",
       [](auto& d) {
           int n;
           return d.GetPageCount(n);
       },
       Status::wrong_state}},
     false},
    {"abort_without_document",
     {{"Abort", [](auto& d) { return d.Abort(); }, Status::wrong_state}},
     false},
    {"end_twice", {begin(), sized(), end(), end(Status::wrong_state)}, true},
    {"begin_twice", {begin(), begin_expecting(Status::wrong_state), sized(), end()}, true},
    {"begin_without_file_name",
     {{"SetFileName", [](auto& d) { return d.SetFileName(""); }, Status::invalid_argument},
      {"SetFileName with NUL", [](auto& d) { return d.SetFileName(std::string_view("a\0b", 3)); },
       Status::invalid_argument},
      begin_expecting(Status::wrong_state)},
     false,
     false},
    {"show_unknown_image",
     {begin(),
      sized(),
      {"ShowImage", [](auto& d) { return d.ShowImage(42, 0, 0, 4, 4, 0); },
       Status::invalid_argument},
      end()},
     true},
    {"release_twice_and_show_after_release",
     {begin(),
      sized(),
      {"add, release, release",
       [](auto& d) {
           int id = 0;
           d.AddImageFromBitmap(small_image(), 0, id);
           // A step can report just one status, so several calls are folded into it: the first
           // release must succeed, and the second release and the show must agree. Any deviation
           // becomes Status::failed, which differs from the expected invalid_argument and so fails
           // the step.
           if (d.ReleaseImage(id) != Status::ok)
               return Status::failed;
           const Status again = d.ReleaseImage(id);
           return again == d.ShowImage(id, 0, 0, 4, 4, 0) ? again : Status::failed;
       },
       Status::invalid_argument},
      end()},
     true},
    {"image_placement_not_finite",
     {begin(),
      sized(),
      {"ShowImage",
       [](auto& d) {
           int id = 0;
           d.AddImageFromBitmap(small_image(), 0, id);
           const Status nan = d.ShowImage(id, std::nan(""), 0, 4, 4, 0);
           // A NaN position and a zero width must be refused alike; if the two statuses differ,
           // the step reports Status::failed instead.
           return nan == d.ShowImage(id, 0, 0, 0, 4, 0) ? nan : Status::failed;
       },
       Status::invalid_argument},
      end()},
     true},
    {"page_of_zero_pixels",
     {begin(),
      {"SetPageWidth(0)", [](auto& d) { return d.SetPageWidth(0); }, Status::invalid_argument},
      {"SetPageHeight(-3)", [](auto& d) { return d.SetPageHeight(-3); }, Status::invalid_argument},
      {"NewPage without size", [](auto& d) { return d.NewPage(); }, Status::wrong_state},
      end(Status::wrong_state),
      sized(),
      end()},
     true},
    {"resolution_not_positive",
     {{"SetResolution(0)", [](auto& d) { return d.SetResolution(0); }, Status::invalid_argument}},
     false},
    {"settings_out_of_range",
     {{"SetPageLayout(4)", [](auto& d) { return d.SetPageLayout(4); }, Status::invalid_argument},
      {"SetPageMode(-1)", [](auto& d) { return d.SetPageMode(-1); }, Status::invalid_argument},
      {"SetVersion(2)", [](auto& d) { return d.SetVersion(2); }, Status::invalid_argument},
      {"SetKeyLength(2)", [](auto& d) { return d.SetKeyLength(2); }, Status::invalid_argument},
      {"SetCompression(9)", [](auto& d) { return d.SetCompression(9); }, Status::invalid_argument},
      {"SetOptionA(2)", [](auto& d) { return d.SetOptionA(2); }, Status::invalid_argument},
      begin(),
      sized(),
      add_image(5, Status::invalid_argument),
      end()},
     true},
    {"unusable_bitmaps",
     {begin(), sized(), bad_bitmap("16 bits per pixel", [](auto& b) { b.bits_per_pixel = 16; }),
      bad_bitmap("no width", [](auto& b) { b.width = 0; }),
      bad_bitmap("stride below the width", [](auto& b) { b.stride = 5; }),
      bad_bitmap("pixels missing", [](auto& b) { b.pixels.resize(20); }),
      bad_bitmap("palette missing",
                 [](auto& b) {
                     // Four pixels of 8 bits fill exactly 4 bytes, so the stride fits and the
                     // absent palette is what remains to be refused.
                     b.bits_per_pixel = 8;
                     b.stride = 4;
                 }),
      bad_bitmap("alpha of the wrong size", [](auto& b) { b.alpha.assign(15, 255); }), add_image(),
      end()},
     true},
    {"destinations_and_bookmarks",
     {begin(),
      sized(),
      {"CreateDestination(1)",
       [](auto& d) {
           // One page size has been set at this point, so index 1 is out of range; the next step
           // keeps 0 and varies the second argument.
           int n;
           return d.CreateDestination(1, 0, n);
       },
       Status::invalid_argument},
      {"CreateDestination(0, 7)",
       [](auto& d) {
           int n;
           return d.CreateDestination(0, 7, n);
       },
       Status::invalid_argument},
      {"AddBookmark to destination 3",
       [](auto& d) {
           // No destination has been created successfully before this step, so number 3 refers to
           // nothing.
           int n;
           return d.AddBookmark(-1, "x", 3, 1, n);
       },
       Status::invalid_argument},
      {"AddBookmark under entry 5",
       [](auto& d) {
           int destination = 0, n = 0;
           // A destination is made first, so that the refusal below is due to entry 5 and not to
           // the destination.
           d.CreateDestination(0, 0, destination);
           return d.AddBookmark(5, "x", destination, 1, n);
       },
       Status::invalid_argument},
      end()},
     true},
    {"metafile_that_cannot_be_played",
     {begin(),
      sized(),
      {"PlayMetafile",
       [](auto& d) { return d.PlayMetafile("/nonexistent/drawing.emf", 0, 0, 1, 1); },
       Status::failed},
      add_image(),
      end()},
     true},
};

// GoogleTest builds a new fixture for each case, so the folder starts empty and the entry count at
// the end covers this case's files alone.
class CallOrder : public testing::TestWithParam<OrderCase> {
protected:
    testing_support::TempDir folder_;
};

// Runs the steps of one case, then destroys the document and inspects what it left on disk.
TEST_P(CallOrder, FailsCleanlyAndKeepsTheDocumentSound) {
    const OrderCase& c = GetParam();
    const fs::path file = folder_ / "order.pdf";
    auto document = pdf::create_pdf_document();
    // Without this call the name stays unset, which lets a case see BeginDoc refuse to start.
    if (c.named) {
        ASSERT_EQ(document->SetFileName(file.string()), Status::ok);
    }
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.what);
        const Status status = step.call(*document);
        // EXPECT rather than ASSERT: after a wrong status the remaining steps still run and show
        // whether the document recovers.
        EXPECT_EQ(status, step.expected) << document->last_error();
        // The message must be empty exactly when the call succeeded, so a success after a failure
        // has to clear the old text.
        EXPECT_EQ(document->last_error().empty(), status == Status::ok);
    }
    // The document goes before the folder is examined, so the checks see the state after its
    // destructor has run.
    document.reset();
    EXPECT_EQ(fs::exists(file), c.document_written);
    // Counting entries also catches leftover temporary files beside order.pdf, or instead of it.
    EXPECT_EQ(folder_entries(folder_.path()).size(), c.document_written ? 1u : 0u);
    // The structural check needs external tools; the checks above run without them.
    if (c.document_written && readers_available()) {
        const CheckResult check = qpdf_check(file);
        EXPECT_TRUE(check.clean) << check.output;
    }
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, CallOrder, testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
