// Page geometry, image placement and the document-wide settings (version, layout, mode,
// compression, information, viewer options, reproducible output), as readers see them.

#include <cstdlib>
#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::Status;
namespace fs = std::filesystem;

// Writes small PDF documents through the document interface and then judges the finished files
// from outside, mostly with the qpdf, Poppler and MuPDF command line tools. The page and placement
// tests drive a document call by call: file name, BeginDoc, page size, images, EndDoc, and only
// then the readers. The others hand their settings as a callback to write_image_document, which
// writes one bitmap. Most tests are tables, where a row holds the settings to apply and the text,
// version or pixels a reader must report. All tests are skipped when the tools are not installed.
const Colour white{255, 255, 255};
const Colour red{255, 0, 0};
const Colour blue{0, 0, 255};

// Fixture for the tests without a parameter table. The table-driven tests derive from
// TestWithParam instead, so they repeat the tool check in their own bodies.
class ReaderTest : public testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and googletest then does not run the test body, so tests on
    // this fixture need no check of their own.
    void SetUp() override {
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    }
    // googletest builds a new fixture object for each test, so tests can reuse file names such as
    // info.pdf without meeting one another's files.
    testing_support::TempDir folder_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the variable changes. The change is process-wide, so it also
    // reaches the tools started while the object lives.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    // A variable that was unset before is removed again rather than left as an empty string, since
    // getenv tells those two states apart.
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Just the pointer is kept, and the destructor uses it again, so the name must outlive the
    // object. A string literal does.
    const char* name_;
    // Empty when the variable did not exist at construction.
    std::optional<std::string> old_;
};

// ---- page geometry ---------------------------------------------------------------------

TEST_F(ReaderTest, EachPageIsItsPixelsAtItsOwnResolution) {
    // One page in pixels with its resolution. The size in points is pixels * 72 / dpi.
    struct PageCase {
        int width, height, dpi;
        const char* size; // as pdfinfo prints it
    };
    // 2480 * 72 / 300 = 595.2 and 3508 * 72 / 300 = 841.92, which pdfinfo recognises as A4. At 72
    // dpi pixels and points are equal, and 1024 * 72 / 82 = 899.122 covers a size that does not
    // come out even.
    const PageCase pages[] = {{2480, 3508, 300, "595.2 x 841.92 pts (A4)"},
                              {100, 50, 72, "100 x 50 pts"},
                              {1024, 768, 82, "899.122 x 674.341 pts"}};
    const auto file = folder_ / "pages.pdf";
    auto document = pdf::create_pdf_document();
    ASSERT_EQ(document->SetFileName(file.string()), Status::ok);
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        // The resolution is set before the page is begun, and it differs from page to page, so a
        // page must keep the value it started with and not take the last one set.
        ASSERT_EQ(document->SetResolution(pages[i].dpi), Status::ok);
        // BeginDoc already opens the first page, so NewPage is called just for the second and
        // third. That is why the count below is i + 1.
        ASSERT_EQ(i == 0 ? document->BeginDoc() : document->NewPage(), Status::ok);
        ASSERT_EQ(document->SetPageHeight(pages[i].height), Status::ok);
        ASSERT_EQ(document->SetPageWidth(pages[i].width), Status::ok);
        int count = 0;
        ASSERT_EQ(document->GetPageCount(count), Status::ok);
        EXPECT_EQ(count, static_cast<int>(i + 1));
    }
    ASSERT_EQ(document->EndDoc(), Status::ok) << document->last_error();

    EXPECT_TRUE(qpdf_check(file).clean);
    // Without a page range pdfinfo prints a single size for the first page. With -f and -l it
    // prints a numbered line for each page.
    const CommandResult info = run({"pdfinfo", "-f", "1", "-l", "3", file.string()});
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(i);
        // "Page    2 size:  100 x 50 pts"
        const std::string label = " " + std::to_string(i + 1) + " size:";
        // The label starts with a space so that the number matches as a whole. The value runs from
        // the first non-blank after the label to the end of that line.
        const auto at = info.output.find(label);
        ASSERT_NE(at, std::string::npos) << info.output;
        const auto value = info.output.find_first_not_of(' ', at + label.size());
        EXPECT_EQ(info.output.substr(value, info.output.find('\n', value) - value), pages[i].size);
        // Rendering at the page's own resolution must give back the pixel counts that were set:
        // 595.2 points at 300 dpi are 2480 pixels again.
        const Raster drawn = mutool_render(file, static_cast<int>(i + 1), pages[i].dpi);
        EXPECT_EQ(drawn.width, pages[i].width);
        EXPECT_EQ(drawn.height, pages[i].height);
    }
    EXPECT_TRUE(pdftoppm_renders(file, 20));
}

// ---- image placement -------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    // Position and size are in page pixels with y growing downwards. The angle is in degrees,
    // counterclockwise about the point (x, y), which is the corner where the image's own top left
    // lands.
    double x, y, width, height, angle;
    struct Probe {
        int x, y;
        Colour colour;
    };
    // Pixels just inside the expected rectangle show which way round the image lies, and the white
    // ones just outside catch a shift or a wrong size.
    std::vector<Probe> probes;
};

// googletest finds this overload through the type's namespace and prints the name in messages
// instead of the raw bytes of the object.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// A 20 x 10 image, left half red and right half blue, on a 100 x 80 page at 72 dpi.
const PlacementCase placement_cases[] = {
    {"as_is", 30, 40, 20, 10, 0, {{31, 41, red}, {48, 48, blue}, {29, 41, white}, {31, 50, white}}},
    {"stretched",
     10,
     5,
     80,
     40,
     0,
     {{11, 6, red}, {88, 43, blue}, {9, 20, white}, {50, 46, white}}},
    {"turned_left",
     30,
     40,
     20,
     10,
     90,
     {{35, 38, red}, {35, 21, blue}, {35, 41, white}, {41, 30, white}}},
    {"upside_down",
     50,
     40,
     20,
     10,
     180,
     {{48, 38, red}, {32, 32, blue}, {48, 41, white}, {51, 35, white}}},
};

class ImagePlacement : public testing::TestWithParam<PlacementCase> {
protected:
    testing_support::TempDir folder_;
};

// The table shows how the anchor works. Turned by 90 degrees at (30, 40), the 20 x 10 image rises
// from the anchor and covers x 30 to 39 and y 20 to 39, with its red left half at the bottom.
// Turned by 180 degrees at (50, 40), it covers x 30 to 49 and y 30 to 39, with red on the right.
TEST_P(ImagePlacement, ImageLandsWhereAsked) {
    if (!readers_available())
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    const PlacementCase& c = GetParam();
    const imaging::Bitmap image =
        rgb_bitmap(20, 10, [](int x, int) { return x < 10 ? red : blue; });
    const auto file = folder_ / "placed.pdf";
    auto document = pdf::create_pdf_document();
    int id = 0;
    ASSERT_EQ(document->SetFileName(file.string()), Status::ok);
    ASSERT_EQ(document->BeginDoc(), Status::ok);
    ASSERT_EQ(document->SetPageWidth(100), Status::ok);
    ASSERT_EQ(document->SetPageHeight(80), Status::ok);
    // The call fills in the id that ShowImage needs. Adding an image and placing it are separate
    // steps.
    ASSERT_EQ(document->AddImageFromBitmap(image, 0, id), Status::ok);
    ASSERT_EQ(document->ShowImage(id, c.x, c.y, c.width, c.height, c.angle), Status::ok);
    ASSERT_EQ(document->EndDoc(), Status::ok);

    // At 72 dpi one point is one pixel, so probe coordinates index the raster directly. No
    // resolution is set in this test, so the width check also pins the 72 dpi default, and it
    // stops the test before pixels are read from a raster of another width.
    const Raster drawn = mutool_render(file, 1, 72);
    ASSERT_EQ(drawn.width, 100);
    for (const auto& probe : c.probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << probe.x << "," << probe.y);
        const std::uint8_t* p = drawn.pixel(probe.x, probe.y);
        // The comparison is exact, so the image data has to come through without loss and the
        // probes must stay clear of blended edges.
        EXPECT_EQ(p[0], probe.colour.red);
        EXPECT_EQ(p[1], probe.colour.green);
        EXPECT_EQ(p[2], probe.colour.blue);
    }
}

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Placements, ImagePlacement, testing::ValuesIn(placement_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- catalog settings ------------------------------------------------------------------

struct CatalogCase {
    const char* name;
    // Returns the setter's status, so that a refused value is reported as such and not as a
    // missing catalog entry.
    std::function<Status(pdf::PdfDocument&)> set;
    const char* key; // path below the catalog
    const char* shown;
};

void PrintTo(const CatalogCase& c, std::ostream* out) { *out << c.name; }

// One row for each layout and mode number from 0 to 3, which pins the mapping from number to PDF
// name. The two viewer options sit one level deeper, in the ViewerPreferences dictionary.
const CatalogCase catalog_cases[] = {
    {"layout_single_page", [](auto& d) { return d.SetPageLayout(0); }, "PageLayout", "/SinglePage"},
    {"layout_one_column", [](auto& d) { return d.SetPageLayout(1); }, "PageLayout", "/OneColumn"},
    {"layout_two_column_left", [](auto& d) { return d.SetPageLayout(2); }, "PageLayout",
     "/TwoColumnLeft"},
    {"layout_two_column_right", [](auto& d) { return d.SetPageLayout(3); }, "PageLayout",
     "/TwoColumnRight"},
    {"mode_use_none", [](auto& d) { return d.SetPageMode(0); }, "PageMode", "/UseNone"},
    {"mode_use_outlines", [](auto& d) { return d.SetPageMode(1); }, "PageMode", "/UseOutlines"},
    {"mode_use_thumbs", [](auto& d) { return d.SetPageMode(2); }, "PageMode", "/UseThumbs"},
    {"mode_full_screen", [](auto& d) { return d.SetPageMode(3); }, "PageMode", "/FullScreen"},
    {"option_b_fits_window", [](auto& d) { return d.SetOptionB(1); }, "ViewerPreferences/FitWindow",
     "true"},
    {"option_c_centres_window", [](auto& d) { return d.SetOptionC(1); },
     "ViewerPreferences/CenterWindow", "true"},
};

class CatalogSettings : public testing::TestWithParam<CatalogCase> {
protected:
    testing_support::TempDir folder_;
};

TEST_P(CatalogSettings, CatalogCarriesTheSetting) {
    if (!readers_available())
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    const CatalogCase& c = GetParam();
    const auto file = folder_ / "catalog.pdf";
    const auto bitmap = rgb_bitmap(8, 8, [](int, int) { return red; });
    // Starts as a failure so that the later check also catches a callback that was never run.
    Status set = Status::failed;
    // The setter's own status travels out through the captured variable, because the return value
    // here covers the writing of the document.
    ASSERT_EQ(write_image_document(file, bitmap, 0, 72, [&](auto& d) { set = c.set(d); }),
              Status::ok);
    ASSERT_EQ(set, Status::ok);
    EXPECT_TRUE(qpdf_check(file).clean);
    // mutool walks the path from the trailer through the catalog and prints the object it finds
    // there. A missing key therefore fails the comparison below.
    const CommandResult shown =
        run({"mutool", "show", file.string(), std::string("trailer/Root/") + c.key});
    EXPECT_EQ(shown.output, std::string(c.shown) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Settings, CatalogSettings, testing::ValuesIn(catalog_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- versions --------------------------------------------------------------------------

struct VersionCase {
    const char* name;
    std::function<void(pdf::PdfDocument&)> set;
    bool with_alpha;
    const char* version;
    bool soft_mask; // the image carries its alpha
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

// The key rows show that the version asked for is a minimum: with encryption on, key length 1
// lifts 1.3 to 1.4, while key length 0 leaves it alone. The alpha rows show the opposite choice:
// transparency came with PDF 1.4, so in a 1.3 file the soft mask is dropped and the version stays.
const VersionCase version_cases[] = {
    {"version_0_is_1_3", [](auto& d) { d.SetVersion(0); }, false, "1.3", false},
    {"version_1_is_1_4", [](auto& d) { d.SetVersion(1); }, false, "1.4", false},
    {"key_128_raises_to_1_4",
     [](auto& d) {
         d.SetVersion(0);
         d.SetEncryption(1);
         d.SetKeyLength(1);
     },
     false, "1.4", false},
    {"key_40_keeps_1_3",
     [](auto& d) {
         d.SetVersion(0);
         d.SetEncryption(1);
         d.SetKeyLength(0);
     },
     false, "1.3", false},
    {"alpha_stays_out_of_1_3", [](auto& d) { d.SetVersion(0); }, true, "1.3", false},
    {"alpha_is_a_soft_mask_in_1_4", [](auto& d) { d.SetVersion(1); }, true, "1.4", true},
};

class Versions : public testing::TestWithParam<VersionCase> {
protected:
    testing_support::TempDir folder_;
};

TEST_P(Versions, HeaderNamesTheVersion) {
    if (!readers_available())
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    const VersionCase& c = GetParam();
    auto bitmap = rgb_bitmap(16, 16, [](int x, int) { return x < 8 ? red : blue; });
    if (c.with_alpha) {
        // Half transparent: the samples are composited onto white, as the image kit does.
        bitmap.alpha.assign(256, 128);
        // A red pixel's green sample becomes (0 * 128 + 255 * 127) / 255 = 127, while its red
        // sample stays 255. The products are computed as int, so they do not overflow the byte
        // before the division.
        for (std::size_t i = 0; i < bitmap.pixels.size(); ++i)
            bitmap.pixels[i] =
                static_cast<std::uint8_t>((bitmap.pixels[i] * 128 + 255 * 127) / 255);
    }
    const auto file = folder_ / "version.pdf";
    ASSERT_EQ(write_image_document(file, bitmap, 0, 72, c.set), Status::ok);
    // The first eight bytes are the header, for example "%PDF-1.4". pdfinfo is asked as well, so
    // the raw bytes and a reader must agree.
    EXPECT_EQ(read_file(file).substr(0, 8), std::string("%PDF-") + c.version);
    EXPECT_EQ(pdfinfo(file)["PDF version"], c.version);
    EXPECT_TRUE(qpdf_check(file).clean);
    const auto images = pdfimages_list(file);
    EXPECT_EQ(images.size(), c.soft_mask ? 2u : 1u); // pdfimages lists a soft mask as "smask"
    if (c.with_alpha) {
        // Either way the page shows the composited colour over white.
        const Raster drawn = mutool_render(file, 1, 72);
        ASSERT_EQ(drawn.width, 16);
        // Pixel (2, 2) lies in the red half, so green is 127 after compositing. With a soft mask
        // the reader blends once more: if the composited 127 were painted at half opacity it would
        // show as about 191. The mask case thus passes only if the original colour is recovered.
        // The tolerance of 2 allows for rounding.
        EXPECT_NEAR(drawn.pixel(2, 2)[1], 127, 2);
        EXPECT_NEAR(drawn.pixel(2, 2)[0], 255, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, Versions, testing::ValuesIn(version_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- content compression ---------------------------------------------------------------

TEST_F(ReaderTest, CompressionDecidesWhetherPageContentIsPlain) {
    const auto bitmap = rgb_bitmap(8, 8, [](int, int) { return red; });
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        const auto file = folder_ / ("content" + std::to_string(compression) + ".pdf");
        ASSERT_EQ(write_image_document(file, bitmap, 0, 72,
                                       [&](auto& d) { d.SetCompression(compression); }),
                  Status::ok);
        // The content stream is Flate-coded or not (a short one may be coded as a stored
        // block, so its text shows either way when compressed).
        const CommandResult content =
            run({"mutool", "show", file.string(), "trailer/Root/Pages/Kids/1/Contents"});
        // Both sides are booleans, so the filter must be present with compression on and absent
        // with it off.
        EXPECT_EQ(content.output.find("/FlateDecode") != std::string::npos, compression == 1)
            << content.output;
        if (compression == 0) {
            // Searches the raw file bytes for the operators that paint the first image and restore
            // the graphics state. They are readable there because the stream has no filter.
            EXPECT_NE(read_file(file).find("/Im1 Do Q"), std::string::npos);
        }
        EXPECT_TRUE(qpdf_check(file).clean);
        // Compression may change the bytes but not the picture, so no pixel may differ in either
        // setting.
        EXPECT_EQ(differing_pixels(mutool_render(file, 1, 72), expected_raster(bitmap)), 0u);
    }
}

// ---- document information --------------------------------------------------------------

struct InfoCase {
    const char* name;
    std::string text;
    std::string shown; // as pdfinfo prints it in UTF-8
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

// The rows cover what a PDF string must encode with care: unbalanced parentheses and backslashes,
// line ends that have to stay distinct, and characters beyond 16 bits, which take a surrogate pair
// in UTF-16. Bytes that are not valid UTF-8 are expected to be read as Latin-1, so the lone byte
// E9 comes back as é.
const InfoCase info_cases[] = {
    {"ascii", "Scans of 2024", "Scans of 2024"},
    {"delimiters", "a (b) c\\d \"e\" 'f' ) (", "a (b) c\\d \"e\" 'f' ) ("},
    {"line_breaks", "first\nsecond\r\nthird", "first\nsecond\r\nthird"},
    {"accents", "Größe – Ünïcödé", "Größe – Ünïcödé"},
    {"beyond_the_basic_plane", "Notes \xF0\x9F\x93\x84 and \xE2\x9C\x93",
     "Notes \xF0\x9F\x93\x84 and \xE2\x9C\x93"},
    {"latin1_bytes", "caf\xE9 cr\xE8me", "café crème"},
    {"control_bytes", std::string("a\x01z", 3), std::string("a\x01z", 3)},
};

class InfoTexts : public testing::TestWithParam<InfoCase> {
protected:
    testing_support::TempDir folder_;
};

TEST_P(InfoTexts, ReadersShowEachTextAsGiven) {
    if (!readers_available())
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    const InfoCase& c = GetParam();
    const auto file = folder_ / "info.pdf";
    const auto bitmap = rgb_bitmap(8, 8, [](int, int) { return red; });
    // Encryption also covers the strings of the information dictionary, so each text makes the
    // trip twice. The second pass overwrites the first file.
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "encrypted" : "plain");
        ASSERT_EQ(write_image_document(file, bitmap, 0, 72,
                                       [&](auto& d) {
                                           d.SetTitle(c.text);
                                           d.SetAuthor(c.text);
                                           d.SetSubject(c.text);
                                           d.SetKeywords(c.text);
                                           // No user password is set in either pass, so the
                                           // readers below open the file without being given one.
                                           d.SetEncryption(protect ? 1 : 0);
                                           d.SetOwnerPassword("owner");
                                       }),
                  Status::ok);
        EXPECT_TRUE(qpdf_check(file).clean);
        const CommandResult info = run({"pdfinfo", "-enc", "UTF-8", file.string()});
        // pdfinfo pads its labels to 17 columns, and the keys repeat that padding. The search runs
        // over the whole output because a text may hold line breaks itself, and the closing
        // newline rules out extra characters after it.
        for (const char* key :
             {"Title:           ", "Subject:         ", "Keywords:        ", "Author:          "})
            EXPECT_NE(info.output.find(key + c.shown + "\n"), std::string::npos) << key << "\n"
                                                                                 << info.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, InfoTexts, testing::ValuesIn(info_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, OptionAZeroLeavesTheInformationOut) {
    const auto bitmap = rgb_bitmap(8, 8, [](int, int) { return red; });
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        const auto file = folder_ / "info.pdf";
        ASSERT_EQ(write_image_document(file, bitmap, 0, 72,
                                       [&](auto& d) {
                                           d.SetOptionA(option);
                                           // The title is set even when option A is 0, so its
                                           // absence shows that the option wins over a value that
                                           // was given.
                                           d.SetTitle("Album");
                                       }),
                  Status::ok);
        auto info = pdfinfo(file);
        // A key occurs at most once in the map, so the count can be compared with the option
        // itself. Producer, which this test never sets, must come and go with the title.
        EXPECT_EQ(info.count("Title"), static_cast<std::size_t>(option));
        EXPECT_EQ(info.count("Producer"), static_cast<std::size_t>(option));
        EXPECT_TRUE(qpdf_check(file).clean);
    }
}

// ---- reproducible output ---------------------------------------------------------------

TEST_F(ReaderTest, SourceDateEpochMakesEqualInputsGiveEqualFiles) {
    // Must be in place before the first document is written and last until both files are
    // compared. 1700000000 seconds after 1970 is 14 November 2023, 22:13:20 UTC, the date expected
    // at the end.
    ScopedEnvironment epoch("SOURCE_DATE_EPOCH", "1700000000");
    const auto bitmap = rgb_bitmap(30, 20, [](int x, int) { return x < 15 ? red : blue; });
    struct Variant {
        const char* name;
        std::function<void(pdf::PdfDocument&)> set;
        bool equal;
    };
    // A fixed clock makes the output repeatable as long as all inputs are given. With encryption
    // on and no owner password set, two runs must differ.
    const Variant variants[] = {
        {"plain", [](auto& d) { d.SetTitle("Reproducible"); }, true},
        {"encrypted_with_owner_password",
         [](auto& d) {
             d.SetEncryption(1);
             d.SetUserPassword("user");
             d.SetOwnerPassword("owner");
         },
         true},
        {"encrypted_with_random_owner_password",
         [](auto& d) {
             d.SetEncryption(1);
             d.SetUserPassword("user");
         },
         false},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const auto first = folder_ / "first.pdf";
        const auto second = folder_ / "second.pdf";
        ASSERT_EQ(write_image_document(first, bitmap, 0, 72, v.set), Status::ok);
        ASSERT_EQ(write_image_document(second, bitmap, 0, 72, v.set), Status::ok);
        // Compares whole files, and checks inequality just as strictly as equality.
        EXPECT_EQ(read_file(first) == read_file(second), v.equal);
        EXPECT_TRUE(qpdf_check(second, "user").clean);
        // Two files written within the same second could match without the variable being used at
        // all. The date proves that it was.
        EXPECT_EQ(pdfinfo(second, "user")["CreationDate"], "Tue Nov 14 22:13:20 2023 UTC");
    }
}

} // namespace
