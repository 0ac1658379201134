#pragma once

#include "imaging/bitmap.hpp"
#include "metafile/geometry.hpp"

#include <string>
#include <vector>

namespace metafile {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double width = 1; // device units
    LineCap cap = LineCap::round;
    LineJoin join = LineJoin::round;
    double miter_limit = 10;
    std::vector<double> dashes; // device units, on/off lengths; empty = solid
    Rgb color;
};

// A font as the metafile asks for it; the canvas picks the face it can draw.
struct FontSpec {
    std::u16string face;
    int weight = 400;
    bool italic = false;
    std::uint8_t charset = 0; // the recorded character set (2 = symbol)
};

// Cell metrics of a font, in em: what the recording system placed text by.
struct FontMetrics {
    double ascent = 0.9;
    double descent = 0.2;
    double average_width = 0.45;
};

// One line of text whose glyphs stand at given places.
struct TextRun {
    FontSpec font;
    // Maps text space (one unit = one em, y up) to device directions; its translation is unused.
    Matrix glyph_space;
    // The characters; with `glyph_indices`, glyph numbers of the recorded face instead.
    std::u32string text;
    bool glyph_indices = false;
    std::vector<Point> origins; // device baseline origin of every character of `text`
    Rgb color;
};

// What the metafile player draws on. Device space has its origin at the top left of the
// picture and y growing downwards; one unit is one pixel of the recording device.
class Canvas {
public:
    virtual ~Canvas() = default;

    // Saves and restores the clip and graphics state (nested, like the PDF q and Q).
    virtual void save() = 0;
    virtual void restore() = 0;
    // Intersects the clip with the inside of `path`.
    virtual void clip(const Path& path, FillRule rule) = 0;

    virtual void fill(const Path& path, FillRule rule, Rgb color, double alpha) = 0;
    virtual void stroke(const Path& path, const StrokeStyle& style) = 0;
    // Draws `bitmap` so that its unit square (u to the right, v downwards from the top-left
    // corner of the first row) lands where `image_to_device` puts it.
    virtual void draw_image(const imaging::Bitmap& bitmap, const Matrix& image_to_device,
                            double alpha) = 0;
    virtual void draw_text(const TextRun& run) = 0;

    // Metrics of the face that `draw_text` will use for `font`.
    virtual FontMetrics metrics(const FontSpec& font) = 0;
    // Advance width, in em, of one character in that face.
    virtual double advance(const FontSpec& font, char32_t c) = 0;
    // Advance width, in em, of a glyph number of the recorded face; where the canvas does not
    // have that face, the width of the replacement it draws.
    virtual double glyph_advance(const FontSpec& font, std::uint32_t glyph) {
        static_cast<void>(glyph);
        return advance(font, U'?');
    }
};

} // namespace metafile
