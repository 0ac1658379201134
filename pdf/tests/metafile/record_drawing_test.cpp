// Metafiles written record by record with libUEMF (the records libEMF cannot make: arcs and
// pies, clipping, regions, gradients, bitmaps, EMF+ comments), played, rendered and checked at
// sample pixels.

#include "metafile/tests/record_writer.hpp"
#include "pdf/tests/metafile/samples.hpp"

#include "platform/tests/temp_dir.hpp"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace emf_testing {
namespace {

U_RECTL rect(int l, int t, int r, int b) { return U_RECTL{l, t, r, b}; }
U_POINTL pt(int x, int y) { return U_POINTL{x, y}; }
U_COLORREF rgb(int r, int g, int b) { return U_RGB(r, g, b); }
// Right and bottom lie before left and top, which marks the bounds as empty.
const U_RECTL no_bounds{0, 0, -1, -1};

// The index is a slot in the metafile's object table. The brush defaults to 1 and the pen to 2 so
// that both can exist in one case; cases that need further objects use 3 to 5.
void solid_brush(RecordWriter& w, U_COLORREF c, std::uint32_t index = 1) {
    w.add(U_EMRCREATEBRUSHINDIRECT_set(index, logbrush_set(U_BS_SOLID, c, 0)));
    w.add(U_EMRSELECTOBJECT_set(index));
}
void pen(RecordWriter& w, std::uint32_t style, int width, U_COLORREF c, std::uint32_t index = 2) {
    // The pen width travels in the point's x.
    w.add(U_EMRCREATEPEN_set(index, logpen_set(style, U_POINT{width, 0}, c)));
    w.add(U_EMRSELECTOBJECT_set(index));
}
// A stock object needs no create record or table slot.
void null_pen(RecordWriter& w) { w.add(U_EMRSELECTOBJECT_set(U_NULL_PEN)); }
// Covers the whole 320 × 240 page, so the result shows the clip or serves as a backdrop.
void fill_page(RecordWriter& w) { w.add(U_EMRRECTANGLE_set(rect(0, 0, 320, 240))); }
void clip_region(RecordWriter& w, std::uint32_t mode, const std::vector<U_RECTL>& rects) {
    // The buffer is a named local so that it outlives the call that reads it.
    auto data = region_data(rects);
    w.add(U_EMREXTSELECTCLIPRGN_set(mode, reinterpret_cast<PU_RGNDATA>(data.data())));
}
// A 2 × 2 bitmap, 24 bits, bottom-up: red, green over blue, white.
Dib quad_dib() {
    // Rows are padded to four bytes: two pixels take 6 bytes, followed by 2 zeros.
    return make_dib(2, 2, 24, U_BI_RGB, {},
                    {255, 0, 0, 255, 255, 255, 0, 0, // bottom row: blue, white (BGR)
                     0, 0, 255, 0, 255, 0, 0, 0});   // top row: red, green
}
// For a quad drawn from (20, 20) to (120, 120), where each source pixel covers 50 × 50 and the
// colours meet at 70. The last sample is outside the picture.
const std::vector<Sample> quad_samples = {
    {45, 45, red}, {95, 45, green}, {45, 95, blue}, {95, 95, white}, {130, 130, white}};
void emf_plus_header(RecordWriter& w, bool dual) {
    // "EMF+", then EmfPlusHeader: type, flags (bit 0: dual), size, data size, version,
    // EMF+ flags, dpi.
    const std::uint32_t words[] = {
        0x2B464D45, 0x4001u | (dual ? 1u << 16 : 0u), 28, 16, 0xDBC01002, 1, 96, 96};
    // The eight words make 32 bytes: the 4-byte signature, then a record of 28, of which 12 are
    // its own header and 16 its data. The second word packs the type into its low half and the
    // flags into its high half, hence the shift by 16.
    w.add(U_EMRCOMMENT_set(sizeof words, reinterpret_cast<const char*>(words)));
}

// The write function adds the records between the file's start and finish(), which the test itself
// calls.
struct RecordCase {
    const char* name;
    std::function<void(RecordWriter&)> write;
    std::vector<Sample> samples;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

const RecordCase record_cases[] = {
    // Shapes and lines.
    {"RoundRectCornersStayOpen",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         // The corner size is a full diameter, so the radius is 40. The point (23, 23) lies about
         // 52 from the corner's centre (60, 60) and stays white, while (120, 23) is on the
         // straight part.
         w.add(U_EMRROUNDRECT_set(rect(20, 20, 220, 120), U_SIZEL{80, 80}));
     },
     {{120, 70, blue}, {120, 23, blue}, {23, 23, white}, {217, 117, white}}},
    {"PieTakesTheQuarterBetweenItsRadials",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(255, 0, 0));
         // The radials point right and up from the centre (120, 120). Arcs run counter-clockwise
         // by default, so the upper right quarter is filled.
         w.add(U_EMRPIE_set(rect(20, 20, 220, 220), pt(220, 120), pt(120, 20)));
     },
     {{160, 80, red}, {80, 160, white}, {80, 80, white}, {160, 160, white}}},
    {"ChordCutsAlongItsChord",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(255, 0, 0));
         // Same box and radials as the pie, but the closing line is y = x - 100. The point (190,
         // 50) lies beyond it, within the circle; (150, 90) is on the centre's side, where a pie
         // would be red.
         w.add(U_EMRCHORD_set(rect(20, 20, 220, 220), pt(220, 120), pt(120, 20)));
     },
     {{190, 50, red}, {150, 90, white}}},
    {"ClockwiseArcTakesTheLongWay",
     [](RecordWriter& w) {
         pen(w, U_PS_SOLID, 6, rgb(0, 0, 0));
         // The direction is reversed before the arc is recorded, so it runs from the right through
         // the bottom and left to the top. The sample (191, 49) lies on the quarter that is
         // skipped.
         w.add(U_EMRSETARCDIRECTION_set(U_AD_CLOCKWISE));
         w.add(U_EMRARC_set(rect(20, 20, 220, 220), pt(220, 120), pt(120, 20)));
     },
     {{120, 220, black}, {20, 120, black}, {191, 49, white}}},
    {"AngleArcStartsWithALine",
     [](RecordWriter& w) {
         pen(w, U_PS_SOLID, 6, rgb(0, 0, 0));
         w.add(U_EMRMOVETOEX_set(pt(20, 120)));
         // A line joins the current position to the arc's start at (180, 120), which paints (100,
         // 120). The 90° sweep ends at (120, 60) and leaves the position there, so the next line
         // passes (120, 40).
         w.add(U_EMRANGLEARC_set(pt(120, 120), 60, 0, 90));
         w.add(U_EMRLINETO_set(pt(120, 20)));
     },
     {{100, 120, black}, {162, 78, black}, {120, 40, black}, {120, 180, white}, {78, 78, white}}},
    {"PolyDrawMovesLinesAndCloses",
     [](RecordWriter& w) {
         pen(w, U_PS_SOLID, 6, rgb(0, 0, 255));
         // Written by hand: libUEMF's writer drops the last type byte.
         const std::uint32_t polydraw[] = {U_EMR_POLYDRAW,
                                           64,
                                           0,
                                           0,
                                           0xFFFFFFFF,
                                           0xFFFFFFFF,
                                           4,
                                           300,
                                           220,
                                           20,
                                           20,
                                           200,
                                           20,
                                           200,
                                           200,
                                           U_PT_LINETO | U_PT_MOVETO << 8 | U_PT_LINETO << 16 |
                                               (U_PT_LINETO | U_PT_CLOSEFIGURE) << 24};
         // The 16 words match the stated size of 64 bytes. The last word packs one type byte per
         // point, first point lowest: line, move, line, line and close. The closing edge from
         // (200, 200) back to (20, 20) is what (110, 110) checks. The copy is made with malloc
         // because libUEMF's own setters return malloc'd records too, so add() gets the same kind
         // of pointer.
         w.add(static_cast<char*>(
             std::memcpy(std::malloc(sizeof polydraw), polydraw, sizeof polydraw)));
     },
     // The first line starts at the current position, (0, 0).
     {{150, 110, blue}, {110, 20, blue}, {200, 110, blue}, {110, 110, blue}, {60, 150, white}}},
    {"PolyPolygonShortPointsFillsBoth",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 255, 0));
         const U_POINT16 points[] = {{10, 10},   {60, 10},   {60, 60},   {10, 60},
                                     {100, 100}, {150, 100}, {150, 150}, {100, 150}};
         // The counts split the one point list in order and must sum to its length, 4 + 4 = 8. If
         // the two were joined into one polygon, the gap at (80, 80) could be touched.
         const std::uint32_t counts[] = {4, 4};
         w.add(U_EMRPOLYPOLYGON16_set(no_bounds, 2, counts, 8, points));
     },
     {{35, 35, green}, {125, 125, green}, {80, 80, white}}},
    {"FlatCapsEndAtThePoint",
     [](RecordWriter& w) {
         // The 20-wide line covers y = 90 to 110. Flat caps stop at x = 50 and 250, so the samples
         // 5 pixels beyond the ends are white and those 5 pixels inside are blue.
         U_EXTLOGPEN style{U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_FLAT,
                           20,
                           U_BS_SOLID,
                           rgb(0, 0, 255),
                           0,
                           0,
                           {0}};
         // The pen is a plain solid colour, so no bitmap goes with it.
         w.add(U_EMREXTCREATEPEN_set(3, nullptr, 0, nullptr, &style));
         w.add(U_EMRSELECTOBJECT_set(3));
         w.add(U_EMRMOVETOEX_set(pt(50, 100)));
         w.add(U_EMRLINETO_set(pt(250, 100)));
     },
     {{45, 100, white}, {55, 100, blue}, {150, 108, blue}, {255, 100, white}}},
    {"RoundCapsReachPastThePoint",
     [](RecordWriter& w) {
         // The caps have radius 10 and reach x = 40 and 260. The samples at 44 and 256 lie 6
         // pixels past the ends, where flat caps leave the page white.
         U_EXTLOGPEN style{U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_ROUND,
                           20,
                           U_BS_SOLID,
                           rgb(0, 0, 255),
                           0,
                           0,
                           {0}};
         w.add(U_EMREXTCREATEPEN_set(3, nullptr, 0, nullptr, &style));
         w.add(U_EMRSELECTOBJECT_set(3));
         w.add(U_EMRMOVETOEX_set(pt(50, 100)));
         w.add(U_EMRLINETO_set(pt(250, 100)));
     },
     {{44, 100, blue}, {256, 100, blue}}},
    // Clipping.
    {"IntersectClipRectLimitsTheFill",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         // Clip records affect what is drawn after them, so the fill comes last.
         w.add(U_EMRINTERSECTCLIPRECT_set(rect(50, 50, 150, 150)));
         fill_page(w);
     },
     {{100, 100, blue}, {20, 20, white}, {200, 200, white}}},
    {"ExcludeClipRectCutsAHole",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         // No clip was set before, so the hole is cut out of the whole page.
         w.add(U_EMREXCLUDECLIPRECT_set(rect(50, 50, 150, 150)));
         fill_page(w);
     },
     {{100, 100, white}, {20, 20, blue}, {200, 200, blue}}},
    {"ClipRegionOfTwoRectangles",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         // The sample (80, 80) is between the rectangles: clipping to their common bounding box
         // would paint it.
         clip_region(w, U_RGN_COPY, {rect(10, 10, 60, 60), rect(100, 100, 150, 150)});
         fill_page(w);
     },
     {{30, 30, blue}, {120, 120, blue}, {80, 80, white}, {200, 30, white}}},
    {"ClipRegionDifferenceAndUnion",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         clip_region(w, U_RGN_COPY, {rect(0, 0, 200, 200)});
         // The modes act on the clip built so far, so the order counts: a 200 × 200 square, minus
         // a hole, plus a separate rectangle that touches neither. The sample (275, 100) is below
         // the added rectangle.
         clip_region(w, U_RGN_DIFF, {rect(50, 50, 100, 100)});
         clip_region(w, U_RGN_OR, {rect(250, 0, 300, 50)});
         fill_page(w);
     },
     {{20, 20, blue}, {75, 75, white}, {275, 25, blue}, {275, 100, white}}},
    {"SaveDcKeepsTheClipOfItsLevel",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         w.add(U_EMRSAVEDC_set());
         w.add(U_EMRINTERSECTCLIPRECT_set(rect(50, 50, 100, 100)));
         // Restoring must undo the narrower clip, so (20, 20), outside the 50 to 100 box, is
         // painted again.
         w.add(U_EMRRESTOREDC_set(-1));
         fill_page(w);
     },
     {{20, 20, blue}, {75, 75, blue}}},
    {"EmptyRegionCopyRemovesTheClip",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         w.add(U_EMRINTERSECTCLIPRECT_set(rect(50, 50, 100, 100)));
         // No region data: the clip goes (libUEMF cannot write this form).
         const std::uint32_t reset[] = {U_EMR_EXTSELECTCLIPRGN, 16, 0, U_RGN_COPY};
         // Four words, 16 bytes: type, size, a region size of 0 and the mode. Both samples are
         // outside the earlier clip, so they are blue just when that clip is gone.
         w.add(static_cast<char*>(std::memcpy(std::malloc(sizeof reset), reset, sizeof reset)));
         fill_page(w);
     },
     {{20, 20, blue}, {200, 200, blue}}},
    {"ClipPathOfAnEllipse",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 255, 0));
         w.add(U_EMRBEGINPATH_set());
         // Between begin and end the ellipse goes into the path and is not painted; the path has
         // to be ended before it can become the clip.
         w.add(U_EMRELLIPSE_set(rect(20, 20, 220, 220)));
         w.add(U_EMRENDPATH_set());
         w.add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
         fill_page(w);
     },
     {{120, 120, green}, {25, 25, white}, {260, 120, white}}},
    {"AbortedPathDrawsNothing",
     [](RecordWriter& w) {
         solid_brush(w, rgb(255, 0, 0));
         w.add(U_EMRBEGINPATH_set());
         w.add(U_EMRRECTANGLE_set(rect(20, 20, 220, 220)));
         w.add(U_EMRABORTPATH_set());
         // The rectangle was captured by the path and then discarded, so there is nothing to fill.
         // The shared test also expects no refused record, so filling without a path must be
         // accepted quietly.
         w.add(U_EMRFILLPATH_set(no_bounds));
     },
     {{120, 120, white}}},
    // Brushes and gradients.
    {"DibPatternBrushTilesFromTheDeviceOrigin",
     [](RecordWriter& w) {
         null_pen(w);
         Dib tile = make_dib(2, 2, 24, U_BI_RGB, {},
                             {0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0});
         // Bottom row red, blue; top row blue, red.
         w.add(U_EMRCREATEDIBPATTERNBRUSHPT_set(4, U_DIB_RGB_COLORS, tile.bitmap_info(),
                                                static_cast<std::uint32_t>(tile.bits.size()),
                                                tile.pixels()));
         w.add(U_EMRSELECTOBJECT_set(4));
         // The 2 × 2 tile repeats from (0, 0), so even x and y hit its top left pixel: (10, 10) is
         // blue, (11, 10) red and (11, 11) blue again.
         w.add(U_EMRRECTANGLE_set(rect(10, 10, 100, 100)));
     },
     {{10, 10, blue}, {11, 10, red}, {10, 11, red}, {11, 11, blue}, {150, 150, white}}},
    {"HorizontalGradientRunsLeftToRight",
     [](RecordWriter& w) {
         // Colour channels have 16 bits, with 0xFF00 as full strength. Over 256 pixels the colour
         // moves by about one level per column, so x = 128 is half red, half blue.
         U_TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0}, {256, 100, 0, 0, 0xFF00, 0}};
         // A rectangle is given by two vertex indices, its upper left and lower right corners.
         const std::uint32_t rects[] = {0, 1};
         w.add(U_EMRGRADIENTFILL_set(no_bounds, 2, 1, U_GRADIENT_FILL_RECT_H, v, rects));
     },
     {{5, 50, red}, {251, 50, blue}, {128, 50, {128, 0, 127}}, {128, 150, white}}},
    {"TriangleGradientBlendsItsCorners",
     [](RecordWriter& w) {
         // The samples near the corners are about 95% one colour: at (25, 25) green and blue have
         // a share of 5 / 200 each. The slanted side is x + y = 240, so (200, 200) is outside.
         U_TRIVERTEX v[] = {
             {20, 20, 0xFF00, 0, 0, 0}, {220, 20, 0, 0xFF00, 0, 0}, {20, 220, 0, 0, 0xFF00, 0}};
         const std::uint32_t triangle[] = {0, 1, 2};
         w.add(U_EMRGRADIENTFILL_set(no_bounds, 3, 1, U_GRADIENT_FILL_TRIANGLE, v, triangle));
     },
     {{25, 25, red}, {210, 24, green}, {24, 210, blue}, {200, 200, white}}},
    // Bitmaps.
    {"StretchDibitsBottomUp",
     [](RecordWriter& w) {
         Dib dib = quad_dib();
         w.add(U_EMRSTRETCHDIBITS_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(2, 2),
                                      U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                      static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     quad_samples},
    {"StretchDibitsMirroredByNegativeWidth",
     [](RecordWriter& w) {
         Dib dib = quad_dib();
         // A width of -100 from x = 120 runs leftwards to 20, so the picture fills the same box as
         // before with its columns swapped.
         w.add(U_EMRSTRETCHDIBITS_set(no_bounds, pt(120, 20), pt(-100, 100), pt(0, 0), pt(2, 2),
                                      U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                      static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{45, 45, green}, {95, 45, red}, {45, 95, white}, {95, 95, blue}}},
    {"StretchDibitsSourcePartCountsFromTheBottom",
     [](RecordWriter& w) {
         Dib dib = quad_dib();
         // The source's lower-left pixel only: blue.
         w.add(U_EMRSTRETCHDIBITS_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(1, 1),
                                      U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                      static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{30, 30, blue}, {110, 110, blue}}},
    {"BitBltCopiesTheSource",
     [](RecordWriter& w) {
         Dib dib = quad_dib();
         // The source transform is the identity, so the result must match the plain stretched
         // bitmap above.
         w.add(U_EMRSTRETCHBLT_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(2, 2),
                                   xform_set(1, 0, 0, 1, 0, 0), rgb(255, 255, 255),
                                   U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                   static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     quad_samples},
    {"BitBltWithoutSourceFillsWithTheBrush",
     [](RecordWriter& w) {
         solid_brush(w, rgb(0, 255, 0));
         // With a pattern copy the brush supplies the colour, so the bitmap pointers are null and
         // the size is 0.
         w.add(U_EMRBITBLT_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0),
                               xform_set(1, 0, 0, 1, 0, 0), rgb(0, 0, 0), U_DIB_RGB_COLORS,
                               U_PATCOPY, nullptr, 0, nullptr));
     },
     {{70, 70, green}, {150, 150, white}}},
    {"SourceAndLetsWhiteShowThrough",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         // The page is blue first so that the bitmap has something to be combined with.
         fill_page(w);
         Dib dib = quad_dib();
         // The samples expect the source's red to stay red over the blue page, while its white
         // pixel leaves the blue visible at (95, 95).
         w.add(U_EMRSTRETCHBLT_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(2, 2),
                                   xform_set(1, 0, 0, 1, 0, 0), rgb(255, 255, 255),
                                   U_DIB_RGB_COLORS, U_SRCAND, dib.bitmap_info(),
                                   static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{45, 45, red}, {95, 95, blue}, {150, 150, blue}}},
    {"MaskBlitPaintsTheBrushWhereTheMaskIsBlack",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         fill_page(w);
         // Slot 5 is free, so the new brush does not reuse the slot of the blue one; selecting it
         // makes green the brush the mask paints with.
         solid_brush(w, rgb(0, 255, 0), 5);
         // One bit, 2 × 1: black then white.
         Dib mask = make_dib(2, 1, 1, U_BI_RGB, {0x000000, 0xFFFFFF}, {0x40});
         // The highest bits of 0x40 are 0 and 1, so the left pixel takes the black palette entry
         // and the right one the white. Each is stretched to 100 pixels: x = 20 to 120 is painted
         // green and 120 to 220 keeps the blue page.
         w.add(U_EMRSTRETCHBLT_set(no_bounds, pt(20, 20), pt(200, 100), pt(0, 0), pt(2, 1),
                                   xform_set(1, 0, 0, 1, 0, 0), rgb(255, 255, 255),
                                   U_DIB_RGB_COLORS, 0x00E20746, mask.bitmap_info(),
                                   static_cast<std::uint32_t>(mask.bits.size()), mask.pixels()));
     },
     {{60, 70, green}, {180, 70, blue}}},
    {"AlphaBlendWithConstantOpacity",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         fill_page(w);
         Dib dib = make_dib(1, 1, 24, U_BI_RGB, {}, {0, 0, 255});
         // An opacity of 128 out of 255 gives 128 of red and leaves 255 - 128 = 127 of the blue
         // beneath.
         w.add(U_EMRALPHABLEND_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(1, 1),
                                   xform_set(1, 0, 0, 1, 0, 0), rgb(0, 0, 0), U_DIB_RGB_COLORS,
                                   U_BLEND{0, 0, 128, 0}, dib.bitmap_info(),
                                   static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{70, 70, {128, 0, 127}}, {150, 150, blue}}},
    {"AlphaBlendWithPixelOpacity",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         fill_page(w);
         // 32 bits, premultiplied: left pixel opaque red, right pixel fully transparent.
         Dib dib = make_dib(2, 1, 32, U_BI_RGB, {}, {0, 0, 255, 255, 0, 0, 0, 0});
         // The constant opacity is full and the last blend field switches on the pixels' own
         // alpha. The left half, x = 20 to 120, is therefore opaque red and the right half shows
         // the page.
         w.add(U_EMRALPHABLEND_set(no_bounds, pt(20, 20), pt(200, 100), pt(0, 0), pt(2, 1),
                                   xform_set(1, 0, 0, 1, 0, 0), rgb(0, 0, 0), U_DIB_RGB_COLORS,
                                   U_BLEND{0, 0, 255, 1}, dib.bitmap_info(),
                                   static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{60, 70, red}, {180, 70, blue}}},
    {"TransparentBltKeysOutOneColour",
     [](RecordWriter& w) {
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         fill_page(w);
         Dib dib = quad_dib();
         // White is the key colour, so the bitmap's white quarter is left out and (95, 95) shows
         // the blue page instead.
         w.add(U_EMRTRANSPARENTBLT_set(no_bounds, pt(20, 20), pt(100, 100), pt(0, 0), pt(2, 2),
                                       xform_set(1, 0, 0, 1, 0, 0), rgb(0, 0, 0), U_DIB_RGB_COLORS,
                                       0x00FFFFFF, dib.bitmap_info(),
                                       static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{45, 45, red}, {95, 45, green}, {95, 95, blue}}},
    {"SetDibitsToDeviceKeepsDevicePixels",
     [](RecordWriter& w) {
         // Rows of 40 × 3 = 120 bytes are already a multiple of four, so the zeros need no
         // padding.
         Dib dib = make_dib(40, 40, 24, U_BI_RGB, {}, std::vector<std::uint8_t>(40 * 40 * 3, 0));
         w.add(U_EMRSETMAPMODE_set(U_MM_LOMETRIC));
         // 0.1 mm units, but the bitmap keeps one pixel per device pixel: 40 × 40 at (32, 32).
         w.add(U_EMRSETDIBITSTODEVICE_set(
             no_bounds, pt(100, -100), pt(0, 0), pt(40, 40), U_DIB_RGB_COLORS, 0, 40,
             dib.bitmap_info(), static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
     },
     {{50, 50, black}, {80, 50, white}, {50, 80, white}}},
    // Text through its records.
    {"EmptyOpaqueTextFillsItsRectangle",
     [](RecordWriter& w) {
         // An opaque text rectangle is filled with the background colour, not with the brush.
         w.add(U_EMRSETBKCOLOR_set(rgb(255, 0, 0)));
         char16_t nothing[1] = {0};
         std::uint32_t dx[1] = {0};
         // The text has no characters; the one-element arrays just give the builder valid
         // pointers.
         char* text =
             emrtext_set(pt(20, 20), 0, 2, nothing, U_ETO_OPAQUE, rect(20, 20, 120, 80), dx);
         w.add(U_EMREXTTEXTOUTW_set(no_bounds, U_GM_COMPATIBLE, 1, 1,
                                    reinterpret_cast<PU_EMRTEXT>(text)));
         // The text block came from emrtext_set, and the record built above holds its own copy.
         free(text);
     },
     {{70, 50, red}, {150, 50, white}}},
    // EMF+ comments.
    {"DualFileDrawsItsGdiRecords",
     [](RecordWriter& w) {
         // In a dual file the GDI records describe the whole picture by themselves, so the
         // rectangle below must still be drawn after the EMF+ header.
         emf_plus_header(w, true);
         null_pen(w);
         solid_brush(w, rgb(0, 0, 255));
         w.add(U_EMRRECTANGLE_set(rect(20, 20, 100, 100)));
     },
     {{60, 60, blue}}},
};

class RecordDrawing : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordDrawing, RendersAtTheRecordedPlaces) {
    if (renderer_missing()) {
        GTEST_SKIP() << "pdftoppm not found";
    }
    testing_support::TempDir dir;
    const auto file = dir / "case.emf";
    {
        // The writer is finished and destroyed before the file is played.
        RecordWriter writer(file);
        GetParam().write(writer);
        writer.finish();
    }
    const PlayedPage page = play_and_render(file, fixture_width, fixture_height);
    EXPECT_TRUE(page.playback.report.completed) << page.playback.report.error;
    // A refused record would not stop playback, so completion alone would not show that each
    // record was accepted.
    EXPECT_EQ(page.playback.report.refused_records, 0u);
    // Fatal, because the next line dereferences the raster.
    ASSERT_TRUE(page.raster);
    expect_samples(*page.raster, GetParam().samples);
}

INSTANTIATE_TEST_SUITE_P(Groups, RecordDrawing, testing::ValuesIn(record_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace emf_testing
