// A metafile page made the way page generation makes it: the page is the reference device at
// its resolution, and PlayMetafile's scale is GetResolution() ÷ dpi_x.

#include "pdf/pdf_document.hpp"
#include "pdf/tests/metafile/samples.hpp"

#include "platform/tests/temp_dir.hpp"

#include <cmath>

// Last: its Windows headers define min and max as macros.
#include <libEMF/emf.h>

namespace emf_testing {
namespace {

TEST(MetafilePage, DevicePixelsLandOnPagePixels) {
    if (renderer_missing()) {
        GTEST_SKIP() << "pdftoppm not found";
    }
    testing_support::TempDir dir;
    const auto emf = dir / "picture.emf";
    RECT frame = {0, 0, 10000, 7500};
    HDC dc = CreateEnhMetaFileA(0, emf.c_str(), &frame, "folionic\0fixture\0");
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
    Rectangle(dc, 100, 100, 300, 200);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));

    // libEMF's reference device: 1024 × 768 pixels on 320 × 240 mm, so 82 dots per inch.
    const int dpi = static_cast<int>(std::ceil(1024 / (320 * 0.03937007874015748)));
    ASSERT_EQ(dpi, 82);
    auto document = pdf::create_pdf_document();
    const auto pdf_file = dir / "page.pdf";
    ASSERT_TRUE(pdf::succeeded(document->SetFileName(pdf_file.string())));
    ASSERT_TRUE(pdf::succeeded(document->SetResolution(dpi)));
    ASSERT_TRUE(pdf::succeeded(document->BeginDoc()));
    ASSERT_TRUE(pdf::succeeded(document->SetPageHeight(768)));
    ASSERT_TRUE(pdf::succeeded(document->SetPageWidth(1024)));
    int resolution = 0;
    ASSERT_TRUE(pdf::succeeded(document->GetResolution(resolution)));
    const double scale = static_cast<double>(resolution) / dpi;
    EXPECT_TRUE(pdf::succeeded(document->PlayMetafile(emf.string(), 0, 0, scale, scale)))
        << document->last_error();
    ASSERT_TRUE(pdf::succeeded(document->EndDoc())) << document->last_error();

    // Rendered at the page's resolution, one page pixel is one device pixel.
    const auto raster = render_pdf(pdf_file, dpi);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 1024);
    EXPECT_EQ(raster->height, 768);
    expect_samples(*raster, {{200, 150, blue},
                             {105, 105, blue},
                             {295, 195, blue},
                             {95, 150, white},
                             {305, 150, white},
                             {200, 205, white}});
}

TEST(MetafilePage, UnplayableMetafileFailsThePage) {
    testing_support::TempDir dir;
    testing_support::write_text(dir / "bad.emf", "not a metafile");
    auto document = pdf::create_pdf_document();
    ASSERT_TRUE(pdf::succeeded(document->SetFileName((dir / "page.pdf").string())));
    ASSERT_TRUE(pdf::succeeded(document->BeginDoc()));
    ASSERT_TRUE(pdf::succeeded(document->SetPageHeight(100)));
    ASSERT_TRUE(pdf::succeeded(document->SetPageWidth(100)));
    EXPECT_FALSE(pdf::succeeded(document->PlayMetafile((dir / "bad.emf").string(), 0, 0, 1, 1)));
    EXPECT_TRUE(pdf::succeeded(document->EndDoc()));
}

} // namespace
} // namespace emf_testing
