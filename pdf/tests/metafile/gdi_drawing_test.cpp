// Metafiles recorded through libEMF's GDI calls, played into a PDF, rendered and checked at
// sample pixels.

#include "pdf/tests/metafile/samples.hpp"

#include "platform/tests/temp_dir.hpp"

#include <libEMF/emf.h>

#include <functional>

namespace emf_testing {
namespace {

// The draw function records into the device context; the samples are page pixels with the colour
// expected there after rendering.
struct GdiCase {
    const char* name;
    std::function<void(HDC)> draw;
    std::vector<Sample> samples;
};

void PrintTo(const GdiCase& c, std::ostream* out) { *out << c.name; }

void select_brush(HDC dc, COLORREF colour) { SelectObject(dc, CreateSolidBrush(colour)); }
void select_pen(HDC dc, int style, int width, COLORREF colour) {
    SelectObject(dc, CreatePen(style, width, colour));
}
// Without an outline, samples near an edge see the fill alone.
void no_pen(HDC dc) { SelectObject(dc, GetStockObject(NULL_PEN)); }

// A negative height gives the em size, so -60 means a 60-unit em. The escapement is in tenths of a
// degree counter-clockwise and doubles as the glyph orientation, so 900 turns the whole line
// upright.
void big_font(HDC dc, int height, int escapement = 0, int weight = FW_NORMAL) {
    SelectObject(dc, CreateFontA(height, 0, escapement, escapement, weight, 0, 0, 0, ANSI_CHARSET,
                                 0, 0, 0, 0, "Arial"));
    // A case that wants an opaque background must set it after calling this helper, or it is
    // overwritten here.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
}

const GdiCase gdi_cases[] = {
    {"RectangleFilledAndOutlined",
     [](HDC dc) {
         // The pen is centred on the edge, so the left side covers x = 17 to 23 and the sample at
         // x = 20 is red.
         select_pen(dc, PS_SOLID, 6, RGB(255, 0, 0));
         select_brush(dc, RGB(0, 0, 255));
         Rectangle(dc, 20, 20, 120, 100);
     },
     {{70, 60, blue}, {20, 60, red}, {70, 100, red}, {150, 150, white}, {10, 10, white}}},
    {"InsideFramePenStaysInTheBox",
     [](HDC dc) {
         // The 20-wide band lies wholly inside the box, from x = 20 to 40. That makes x = 35 red
         // and x = 15 white; a centred pen would swap the two results.
         select_pen(dc, PS_INSIDEFRAME, 20, RGB(255, 0, 0));
         select_brush(dc, RGB(0, 0, 255));
         Rectangle(dc, 20, 20, 120, 100);
     },
     // Without the inset the band would run from 10 to 30.
     {{25, 60, red}, {35, 60, red}, {45, 60, blue}, {15, 60, white}}},
    {"EllipseInscribedInItsBox",
     [](HDC dc) {
         no_pen(dc);
         select_brush(dc, RGB(0, 255, 0));
         // The centre is (120, 70) with radii 100 and 50. The sample (25, 25) gives 0.95² + 0.9² =
         // 1.71, which is above 1 and so outside, though it is within the box.
         Ellipse(dc, 20, 20, 220, 120);
     },
     {{120, 70, green}, {25, 25, white}, {215, 115, white}, {30, 70, green}}},
    {"PolygonAlternateLeavesTheOverlapOpen",
     [](HDC dc) {
         no_pen(dc);
         select_brush(dc, RGB(0, 0, 255));
         // A ray to the right from (110, 110) crosses the edges at x = 160 and x = 200. Two
         // crossings are even, so the overlap stays open.
         SetPolyFillMode(dc, ALTERNATE);
         POINT pts[] = {{20, 20}, {200, 20}, {200, 200}, {60, 200},
                        {60, 60}, {160, 60}, {160, 160}, {20, 160}};
         Polygon(dc, pts, 8);
     },
     {{40, 40, blue}, {110, 110, white}, {180, 180, blue}, {40, 180, white}}},
    {"PolygonWindingFillsTheOverlap",
     [](HDC dc) {
         no_pen(dc);
         select_brush(dc, RGB(0, 0, 255));
         // Same outline as the case before. Both edges right of (110, 110) run downwards, so the
         // winding number is 2 and the point is filled. At (40, 180) the edges at x = 60 and x =
         // 200 run in opposite directions and cancel to 0.
         SetPolyFillMode(dc, WINDING);
         POINT pts[] = {{20, 20}, {200, 20}, {200, 200}, {60, 200},
                        {60, 60}, {160, 60}, {160, 160}, {20, 160}};
         Polygon(dc, pts, 8);
     },
     {{40, 40, blue}, {110, 110, blue}, {180, 180, blue}, {40, 180, white}}},
    {"LinesFromTheCurrentPosition",
     [](HDC dc) {
         select_pen(dc, PS_SOLID, 6, RGB(0, 0, 0));
         MoveToEx(dc, 10, 200, nullptr);
         LineTo(dc, 300, 200);
         POINT pts[] = {{300, 20}, {250, 20}};
         // PolylineTo starts at the position LineTo left, (300, 200), so its first segment is the
         // vertical one sampled at (300, 100). The last point is (250, 20), which leaves (200, 20)
         // white.
         PolylineTo(dc, pts, 2);
     },
     {{150, 200, black}, {150, 190, white}, {300, 100, black}, {270, 20, black}, {200, 20, white}}},
    {"PolyBezierThroughItsMidpoint",
     [](HDC dc) {
         // The first control point lies straight above the start, so the curve leaves vertically
         // and still covers (20, 195).
         select_pen(dc, PS_SOLID, 8, RGB(0, 0, 255));
         POINT pts[] = {{20, 200}, {20, 40}, {300, 40}, {300, 200}};
         PolyBezier(dc, pts, 4);
     },
     // B(0.5) = (160, 80); the chord between the end points stays empty.
     {{160, 80, blue}, {160, 200, white}, {20, 195, blue}}},
    {"MetricMappingModeTurnsYUp",
     [](HDC dc) {
         // Units are 0.1 mm with y upwards, so a place on the page has a negative y. 100 units are
         // 10 mm, or 32 pixels.
         SetMapMode(dc, MM_LOMETRIC);
         no_pen(dc);
         select_brush(dc, RGB(255, 0, 0));
         Rectangle(dc, 100, -100, 500, -400); // device (32, 32) to (160, 128)
     },
     {{96, 80, red}, {200, 80, white}, {96, 150, white}}},
    {"AnisotropicWindowAndViewport",
     [](HDC dc) {
         // The mode comes first because the fixed mapping modes ignore the extents. The scales are
         // 320 / 100 = 3.2 across and 240 / 100 = 2.4 down.
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 320, 240, nullptr);
         no_pen(dc);
         select_brush(dc, RGB(0, 0, 255));
         Rectangle(dc, 0, 0, 50, 50); // device (0, 0) to (160, 120)
     },
     {{150, 110, blue}, {170, 110, white}, {150, 130, white}}},
    {"IsotropicKeepsTheAspect",
     [](HDC dc) {
         SetMapMode(dc, MM_ISOTROPIC);
         // In isotropic mode the window extent must be set before the viewport extent, since the
         // viewport is shrunk to match the window's aspect.
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 320, 240, nullptr);
         no_pen(dc);
         select_brush(dc, RGB(0, 0, 255));
         Rectangle(dc, 0, 0, 100, 50); // the smaller scale 2.4: device (0, 0) to (240, 120)
     },
     {{230, 110, blue}, {260, 60, white}, {100, 130, white}}},
    {"WindowAndViewportOrigins",
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         // Device x is x - window origin + viewport origin: 0 + 100 + 20 = 120, and for y 0 + 50 +
         // 10 = 60.
         SetWindowOrgEx(dc, -100, -50, nullptr);
         SetViewportOrgEx(dc, 20, 10, nullptr);
         no_pen(dc);
         select_brush(dc, RGB(255, 0, 0));
         Rectangle(dc, 0, 0, 50, 50); // device (120, 60) to (170, 110)
     },
     {{145, 85, red}, {110, 85, white}, {145, 50, white}}},
    {"WorldTransformTurnsTheShape",
     [](HDC dc) {
         // The corner (10, 10) goes to (190, 10) and (110, 50) goes to (150, 110). The sample (60,
         // 30) is the centre of the unturned rectangle and must stay white.
         XFORM turn{0, 1, -1, 0, 200, 0}; // (x, y) -> (200 - y, x)
         SetWorldTransform(dc, &turn);
         no_pen(dc);
         select_brush(dc, RGB(0, 255, 0));
         Rectangle(dc, 10, 10, 110, 50); // device (150, 10) to (190, 110)
     },
     {{170, 60, green}, {60, 30, white}, {140, 60, white}}},
    {"RestoreDcBringsBackTheBrush",
     [](HDC dc) {
         no_pen(dc);
         select_brush(dc, RGB(255, 0, 0));
         SaveDC(dc);
         select_brush(dc, RGB(0, 255, 0));
         SetMapMode(dc, MM_LOMETRIC);
         // -1 names the latest save. Were the brush not restored the square would be green; were
         // the mapping mode not restored, positive y would put it above the page.
         RestoreDC(dc, -1);
         Rectangle(dc, 20, 20, 100, 100);
     },
     {{60, 60, red}, {150, 150, white}}},
    {"CosmeticDashLeavesGaps",
     [](HDC dc) {
         // The dash period is 24 pixels. From x = 10, the samples lie 9 pixels in (dash), 21 in
         // (gap) and 33 in, which is 9 into the second dash.
         select_pen(dc, PS_DASH, 1, RGB(0, 0, 0));
         SetBkMode(dc, TRANSPARENT);
         MoveToEx(dc, 10, 100, nullptr);
         LineTo(dc, 300, 100);
     },
     // 18 pixels on, 6 off from the start.
     {{19, 100, black}, {31, 100, white}, {43, 100, black}}},
    {"OpaqueBackgroundFillsDashGaps",
     [](HDC dc) {
         select_pen(dc, PS_DASH, 1, RGB(0, 0, 0));
         SetBkMode(dc, OPAQUE);
         SetBkColor(dc, RGB(255, 255, 0));
         MoveToEx(dc, 10, 100, nullptr);
         LineTo(dc, 300, 100);
     },
     {{19, 100, black}, {31, 100, yellow}}},
    {"HatchedBrushDrawsLinesOnTransparentBackground",
     [](HDC dc) {
         no_pen(dc);
         // The lines repeat every 8 pixels, so y = 16 and 24 hit a line and y = 20 falls midway
         // between.
         LOGBRUSH hatch{BS_HATCHED, RGB(0, 0, 255), HS_HORIZONTAL};
         SelectObject(dc, CreateBrushIndirect(&hatch));
         SetBkMode(dc, TRANSPARENT);
         Rectangle(dc, 0, 0, 200, 200);
     },
     {{100, 16, blue}, {100, 20, white}, {100, 24, blue}}},
    {"PathFillCloseFigure",
     [](HDC dc) {
         no_pen(dc);
         select_brush(dc, RGB(255, 0, 0));
         BeginPath(dc);
         MoveToEx(dc, 20, 20, nullptr);
         LineTo(dc, 220, 20);
         LineTo(dc, 20, 220);
         CloseFigure(dc);
         EndPath(dc);
         // Nothing is painted until this call. The slanted side is x + y = 240, so (60, 60) is
         // inside and (200, 200) outside.
         FillPath(dc);
     },
     {{60, 60, red}, {200, 200, white}}},
    {"PathStrokedAndFilled",
     [](HDC dc) {
         select_pen(dc, PS_SOLID, 10, RGB(0, 0, 255));
         select_brush(dc, RGB(0, 255, 0));
         BeginPath(dc);
         // Inside the path bracket the rectangle just adds its outline. StrokeAndFillPath then
         // paints it, with the 10-wide pen covering 5 pixels on either side of the edge.
         Rectangle(dc, 40, 40, 200, 160);
         EndPath(dc);
         StrokeAndFillPath(dc);
     },
     {{120, 100, green}, {40, 100, blue}, {120, 160, blue}, {230, 100, white}}},
    {"PixelSetAtItsPlace",
     [](HDC dc) { SetPixel(dc, 100, 50, RGB(255, 0, 0)); },
     {{100, 50, red}, {103, 50, white}}},
    {"TextAtTopLeftReference",
     [](HDC dc) {
         // With a 60-pixel em the first stem spans x = 24.8 to 30.2 and the capitals y = 31 to 74.
         // The sample (42, 40) lies between the stems, above the crossbar.
         big_font(dc, -60);
         TextOutA(dc, 20, 20, "HHHH", 4);
     },
     // H: stems at 0.08–0.17 em, cap height 0.72 em over the baseline 0.905 em below the top.
     {{27, 55, red}, {42, 40, white}, {27, 15, white}, {27, 80, white}}},
    {"TextRightAlignedOnBaseline",
     [](HDC dc) {
         big_font(dc, -60);
         // The reference point is now the right end of the baseline: x = 292 hits the last H's
         // right stem, and y = 205 is below the letters.
         SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
         TextOutA(dc, 300, 200, "HHHH", 4);
     },
     {{292, 180, red}, {305, 180, white}, {292, 205, white}}},
    {"TextTurnedByEscapement",
     [](HDC dc) {
         big_font(dc, -40, 900);
         TextOutA(dc, 100, 200, "HHHH", 4);
     },
     // Reading upwards: the baseline runs at x = 100 + 0.905 · 40, the first H sits at
     // y 171..200 with its stems near both ends of that span, the second H above it.
     {{125, 195, red}, {125, 166, red}, {125, 185, white}, {80, 195, white}, {145, 195, white}}},
    {"TextPlacedByAdvances",
     [](HDC dc) {
         big_font(dc, -60, 0, FW_BOLD);
         SetTextAlign(dc, TA_BASELINE);
         INT dx[] = {150, 0};
         ExtTextOutA(dc, 20, 150, 0, nullptr, "II", 2, dx);
     },
     // Helvetica-Bold I: stem 0.064–0.214 em.
     {{28, 130, red}, {178, 130, red}, {100, 130, white}}},
    {"OpaqueTextBackground",
     [](HDC dc) {
         big_font(dc, -60);
         SetBkMode(dc, OPAQUE);
         SetBkColor(dc, RGB(0, 0, 255));
         // Full stops sit low on the baseline, so the sample at (30, 40) sees background, not ink.
         TextOutA(dc, 20, 20, "....", 4);
     },
     {{30, 40, blue}, {30, 100, white}}},
};

class GdiDrawing : public testing::TestWithParam<GdiCase> {};

TEST_P(GdiDrawing, RendersAtTheRecordedPlaces) {
    if (renderer_missing()) {
        GTEST_SKIP() << "pdftoppm not found";
    }
    testing_support::TempDir dir;
    const auto file = dir / "case.emf";
    // The frame is in hundredths of a millimetre: 100 × 75 mm.
    RECT frame = {0, 0, 10000, 7500};
    HDC dc = CreateEnhMetaFileA(0, file.c_str(), &frame, "folionic\0fixture\0"); // ends in two NULs
    GetParam().draw(dc);
    // Closing completes the file on disk and returns a handle. Deleting the handle frees it but
    // leaves the file, which the next line plays.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    const PlayedPage page = play_and_render(file, fixture_width, fixture_height);
    EXPECT_TRUE(page.playback.report.completed) << page.playback.report.error;
    // Fatal, because the raster is dereferenced next.
    ASSERT_TRUE(page.raster);
    expect_samples(*page.raster, GetParam().samples);
}

INSTANTIATE_TEST_SUITE_P(Groups, GdiDrawing, testing::ValuesIn(gdi_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace emf_testing
