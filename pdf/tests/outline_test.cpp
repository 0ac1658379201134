// Bookmarks: titles in any script (and stray Latin-1 bytes of old file names) come out right,
// each leads to its page, and nesting and the open flag are kept; judged by MuPDF and qpdf.

#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::Status;
namespace fs = std::filesystem;

struct Bookmark {
    // The parent must come earlier in the list, because its id is known only once it has been
    // added.
    int parent; // index into the case's list, or -1
    std::string title;
    int page; // zero-based
    // 1 shows the entry open and 0 closed: with children below them, "Part A" is listed with "-"
    // and "Part B" with "+". Entries without children get "|" either way.
    int flag;
};

struct OutlineCase {
    const char* name;
    std::vector<Bookmark> bookmarks;
    bool encrypted;
    const char* shown; // `mutool show outline`
};

void PrintTo(const OutlineCase& c, std::ostream* out) { *out << c.name; }

// In the expected text the number of tabs before a title is its depth, and pages count from 1. The
// lone byte E9 in the second case is not valid UTF-8 and must come out as "é"; mutool itself
// escapes the backslash and quotes in its listing.
const OutlineCase outline_cases[] = {
    {"one_per_page",
     {{-1, "scan.tif page 1", 0, 1}, {-1, "Größe.png", 1, 1}, {-1, "写真.jpg", 2, 1}},
     false,
     "|\t\"scan.tif page 1\"\t#page=1&view=Fit\n"
     "|\t\"Größe.png\"\t#page=2&view=Fit\n"
     "|\t\"写真.jpg\"\t#page=3&view=Fit\n"},
    {"encrypted_titles",
     {{-1, "Übersicht (1)", 0, 1}, {-1, "caf\xE9 \\ \"menu\".bmp", 2, 1}},
     true,
     "|\t\"Übersicht (1)\"\t#page=1&view=Fit\n"
     "|\t\"café \\\\ \\\"menu\\\".bmp\"\t#page=3&view=Fit\n"},
    {"nested_open_and_closed",
     {{-1, "Part A", 0, 1},
      {0, "A.1", 1, 1},
      {1, "A.1.a", 2, 1},
      {-1, "Part B", 1, 0},
      {3, "B.1", 2, 1}},
     false,
     "-\t\"Part A\"\t#page=1&view=Fit\n"
     "-\t\t\"A.1\"\t#page=2&view=Fit\n"
     "|\t\t\t\"A.1.a\"\t#page=3&view=Fit\n"
     "+\t\"Part B\"\t#page=2&view=Fit\n"
     "|\t\t\"B.1\"\t#page=3&view=Fit\n"},
};

class Outlines : public testing::TestWithParam<OutlineCase> {
protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    }
    // Each case gets its own fixture and so its own folder, which lets them all use the same file
    // name.
    testing_support::TempDir folder_;
};

TEST_P(Outlines, ReadersListEveryEntryWithItsPage) {
    const OutlineCase& c = GetParam();
    const fs::path file = folder_ / "outline.pdf";
    auto document = pdf::create_pdf_document();
    ASSERT_EQ(document->SetFileName(file.string()), Status::ok);
    // Encryption is set up before BeginDoc. Only an owner password is given, and the readers below
    // are run without any password.
    if (c.encrypted) {
        ASSERT_EQ(document->SetEncryption(1), Status::ok);
        ASSERT_EQ(document->SetOwnerPassword("owner"), Status::ok);
    }
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    ASSERT_EQ(document->SetPageWidth(20), Status::ok);
    ASSERT_EQ(document->SetPageHeight(20), Status::ok);
    // Two more pages, so that the page indexes 0 to 2 used by the cases exist.
    for (int page = 1; page < 3; ++page)
        ASSERT_EQ(document->NewPage(), Status::ok);
    std::vector<int> ids;
    for (const Bookmark& b : c.bookmarks) {
        int destination = 0, id = 0;
        ASSERT_EQ(document->CreateDestination(b.page, 0, destination), Status::ok);
        // Turns the list index into the id that AddBookmark returned: "A.1.a" has parent 1 and so
        // gets the id of "A.1". Top-level entries pass −1 on.
        const int parent = b.parent < 0 ? -1 : ids[static_cast<std::size_t>(b.parent)];
        ASSERT_EQ(document->AddBookmark(parent, b.title, destination, b.flag, id), Status::ok);
        ids.push_back(id);
    }
    ASSERT_EQ(document->EndDoc(), Status::ok);

    const CheckResult check = qpdf_check(file);
    EXPECT_TRUE(check.clean) << check.output;
    // The whole listing is compared, so order, depth, titles, open state and pages must all match.
    EXPECT_EQ(run({"mutool", "show", file.string(), "outline"}).output, c.shown);
    // qpdf agrees on the page of each entry.
    const std::string json = run({"qpdf", "--json=2", "--json-key=outlines", file.string()}).output;
    // qpdf counts pages from 1 here, so a bookmark to page index 2 is looked up as 3.
    for (const Bookmark& b : c.bookmarks)
        EXPECT_NE(json.find("\"destpageposfrom1\": " + std::to_string(b.page + 1)),
                  std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bookmarks, Outlines, testing::ValuesIn(outline_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
