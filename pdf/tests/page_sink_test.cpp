// Drawing into a page through the PageSink a metafile player uses: raw operators, standard
// fonts, opacity and images with alpha, judged by the readers.

#include <gtest/gtest.h>

#include "pdf/document_writer.hpp"
#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
namespace fs = std::filesystem;

class PageSinkDrawing : public testing::Test {
protected:
    void SetUp() override {
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
        settings_.file_name = (folder_ / "drawn.pdf").string();
        settings_.page_width = 200;
        settings_.page_height = 100;
    }
    testing_support::TempDir folder_;
    pdf::DocumentSettings settings_;
};

TEST_F(PageSinkDrawing, ReadersShowWhatWasDrawn) {
    std::string font, bold, symbol, half, opaque, image;
    {
        pdf::DocumentWriter writer(settings_);
        pdf::PageSink& page = writer.page();
        // A red square at the bottom left, in points from the bottom-left corner.
        page.append_content("1 0 0 rg 10 10 30 30 re f");
        // Half-transparent blue over white.
        half = page.add_graphics_state(1.0, 0.5);
        page.append_content("q /" + half + " gs 0 0 1 rg 60 10 30 30 re f Q");
        // A second request for the same opacity gives the same state.
        EXPECT_EQ(page.add_graphics_state(1.0, 0.5), half);
        opaque = page.add_graphics_state(1.0, 1.0);
        EXPECT_NE(opaque, half);
        // Text in two fonts; asking twice for a font gives the same resource.
        font = page.add_font(pdf::StandardFont::helvetica);
        EXPECT_EQ(page.add_font(pdf::StandardFont::helvetica), font);
        bold = page.add_font(pdf::StandardFont::times_bold);
        symbol = page.add_font(pdf::StandardFont::symbol);
        page.append_content("BT /" + font + " 12 Tf 10 70 Td (Hello \\(sink\\)) Tj ET");
        page.append_content("BT /" + bold + " 12 Tf 100 70 Td (Caf\\351) Tj ET");
        page.append_content("BT /" + symbol + " 12 Tf 160 70 Td (abg) Tj ET");
        // An image whose right half is transparent (samples composited onto white).
        imaging::Bitmap bitmap = rgb_bitmap(20, 20, [](int x, int) {
            return x < 10 ? Colour{0, 160, 0} : Colour{255, 255, 255};
        });
        bitmap.alpha.resize(400);
        for (int i = 0; i < 400; ++i)
            bitmap.alpha[static_cast<std::size_t>(i)] = (i % 20) < 10 ? 255 : 0;
        image = page.add_image(bitmap);
        // Drawn over a black bar: the transparent half lets the bar through.
        page.append_content("0 g 100 10 40 30 re f q 20 0 0 20 110 15 cm /" + image + " Do Q");
        writer.finish();
    }
    EXPECT_EQ(font.rfind("F", 0), 0u);
    EXPECT_EQ(half.rfind("GS", 0), 0u);
    EXPECT_EQ(image.rfind("Im", 0), 0u);

    const fs::path file = settings_.file_name;
    const CheckResult check = qpdf_check(file);
    EXPECT_TRUE(check.clean) << check.output;
    EXPECT_EQ(pdfinfo(file)["PDF version"], "1.4"); // transparency
    EXPECT_TRUE(pdftoppm_renders(file, 72));

    const CommandResult text = run({"pdftotext", file.string(), "-"});
    EXPECT_NE(text.output.find("Hello (sink)"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Café"), std::string::npos) << text.output;

    const CommandResult fonts = run({"pdffonts", file.string()});
    EXPECT_NE(fonts.output.find("Helvetica "), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find("Times-Bold "), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find("Symbol "), std::string::npos) << fonts.output;

    const Raster drawn = mutool_render(file, 1, 72);
    ASSERT_EQ(drawn.width, 200);
    struct Probe {
        int x, y; // pixels from the top-left corner
        Colour colour;
        int tolerance;
    };
    for (const Probe& p : {Probe{25, 75, {255, 0, 0}, 0}, Probe{75, 75, {127, 127, 255}, 2},
                           Probe{115, 70, {0, 160, 0}, 2}, Probe{125, 70, {0, 0, 0}, 0},
                           Probe{5, 5, {255, 255, 255}, 0}}) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        const std::uint8_t* pixel = drawn.pixel(p.x, p.y);
        EXPECT_NEAR(pixel[0], p.colour.red, p.tolerance);
        EXPECT_NEAR(pixel[1], p.colour.green, p.tolerance);
        EXPECT_NEAR(pixel[2], p.colour.blue, p.tolerance);
    }
}

} // namespace
