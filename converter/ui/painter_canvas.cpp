/*
 * Draws paths, images and text through a QPainter and measures fonts for the same output.
 * Coordinates arrive in device space and device_ carries them on to the painter; each drawing call
 * sets the transform it needs rather than relying on the one in force. Images and text change
 * further painter state between a save and restore of their own, while depth_ counts only the
 * saves made by the caller. Drawing and measuring share the same font helpers, so widths match the
 * glyphs that are drawn.
 */
#include "converter/ui/painter_canvas.hpp"

#include "converter/ui/bitmap_image.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

using metafile::FillRule;
using metafile::Path;

// Fonts are made this many pixels high and scaled down to one em.
constexpr int em_pixels = 100;

// Verbs and points are separate lists: move and line take one point, cubic three, close none.
// Move, line, cubic, close thus uses five points. The index is not checked, so the path must hold
// as many points as its verbs need.
QPainterPath to_qpath(const Path& path, FillRule rule) {
    QPainterPath out;
    out.setFillRule(rule == FillRule::even_odd ? Qt::OddEvenFill : Qt::WindingFill);
    const auto& points = path.points();
    std::size_t i = 0;
    for (const Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::move:
            out.moveTo(points[i].x, points[i].y);
            ++i;
            break;
        case Path::Verb::line:
            out.lineTo(points[i].x, points[i].y);
            ++i;
            break;
        case Path::Verb::cubic:
            out.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                        points[i + 2].y);
            i += 3;
            break;
        case Path::Verb::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

QColor to_qcolor(metafile::Rgb c, double alpha = 1.0) {
    QColor colour(c.red, c.green, c.blue);
    // Values outside 0 to 1 are clamped, so 1.2 is drawn opaque.
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

// Gives x' = a*x + c*y + e and y' = b*x + d*y + f. In products of QTransform the left factor is
// applied first.
QTransform to_qtransform(const metafile::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

// The painter is held by reference and must outlive the canvas. Its transform is replaced, not
// extended, so device_to_painter has to contain the whole mapping.
PainterCanvas::PainterCanvas(QPainter& painter, const metafile::Matrix& device_to_painter)
    : painter_(painter), device_(to_qtransform(device_to_painter)) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setTransform(device_);
}

void PainterCanvas::save() {
    painter_.save();
    ++depth_;
}

void PainterCanvas::restore() {
    // More restores than saves would undo the painter's own state.
    if (depth_ == 0)
        return;
    painter_.restore();
    --depth_;
}

// A first clip sets the region; later ones, or a clip the painter already had, can only be
// narrowed until restore brings back an earlier state. The transform is set first because Qt reads
// the clip path in the current coordinates.
void PainterCanvas::clip(const Path& path, FillRule rule) {
    painter_.setTransform(device_);
    painter_.setClipPath(to_qpath(path, rule),
                         painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PainterCanvas::fill(const Path& path, FillRule rule, metafile::Rgb color, double alpha) {
    painter_.setTransform(device_);
    painter_.fillPath(to_qpath(path, rule), to_qcolor(color, alpha));
}

void PainterCanvas::stroke(const Path& path, const metafile::StrokeStyle& style) {
    painter_.setTransform(device_);
    QPen pen(to_qcolor(style.color));
    // The width is in device units and is scaled by device_ together with the path.
    pen.setWidthF(style.width);
    pen.setCapStyle(style.cap == metafile::LineCap::butt    ? Qt::FlatCap
                    : style.cap == metafile::LineCap::round ? Qt::RoundCap
                                                            : Qt::SquareCap);
    pen.setJoinStyle(style.join == metafile::LineJoin::miter   ? Qt::MiterJoin
                     : style.join == metafile::LineJoin::round ? Qt::RoundJoin
                                                               : Qt::BevelJoin);
    pen.setMiterLimit(style.miter_limit);
    // A pen of width zero stays solid, since the dash lengths are divided by the width.
    if (!style.dashes.empty() && style.width > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> pattern;
        // With width 2, dashes of 6, 4 and 2 become 3, 2 and 1, then 3, 2, 1, 3, 2, 1 because Qt
        // expects an even count. The minimum of 0.01 keeps a zero-length dash in the pattern.
        for (const double length : style.dashes)
            pattern.append(std::max(length / style.width, 0.01));
        if (pattern.size() % 2 == 1)
            pattern.append(pattern); // on and off alternate through an odd list twice
        pen.setDashPattern(pattern);
    }
    painter_.strokePath(to_qpath(path, FillRule::nonzero), pen);
}

void PainterCanvas::draw_image(const imaging::Bitmap& bitmap,
                               const metafile::Matrix& image_to_device, double alpha) {
    // Also protects the divisions by width and height below.
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return;
    const QImage image = bitmap_to_qimage(bitmap);
    if (image.isNull())
        return;
    // The bitmap's pixels onto its unit square, that onto the device, that onto the painter.
    const QTransform unit = QTransform::fromScale(1.0 / bitmap.width, 1.0 / bitmap.height);
    painter_.save();
    painter_.setTransform(unit * to_qtransform(image_to_device) * device_);
    painter_.setOpacity(std::clamp(alpha, 0.0, 1.0));
    painter_.drawImage(QPointF(0, 0), image);
    painter_.restore();
}

// Qt may substitute another family when the face is missing; named_face checks for that. Weights
// are held to 1 to 1000, the range Qt accepts.
QFont PainterCanvas::font_for(const metafile::FontSpec& wanted) const {
    QFont font(QString::fromStdU16String(wanted.face));
    font.setPixelSize(em_pixels);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(wanted.weight, 1, 1000)));
    font.setItalic(wanted.italic);
    return font;
}

// Returns an invalid font when the system substituted another family, because glyph numbers have
// meaning only in the face they were taken from.
QRawFont PainterCanvas::named_face(const metafile::FontSpec& wanted) const {
    QRawFont raw = QRawFont::fromFont(font_for(wanted));
    if (!raw.isValid() ||
        raw.familyName().compare(QString::fromStdU16String(wanted.face), Qt::CaseInsensitive) != 0)
        return QRawFont();
    return raw;
}

void PainterCanvas::draw_text(const metafile::TextRun& run) {
    // Each character needs an origin of its own; a run that breaks this, or has a matrix that is
    // not finite, draws nothing.
    if (run.text.empty() || run.origins.size() != run.text.size() || !run.glyph_space.is_finite())
        return;
    metafile::Matrix glyph = run.glyph_space;
    // The position comes from the origins alone, so the matrix keeps only its scaling, rotation
    // and shear.
    glyph.e = glyph.f = 0;
    // Qt's glyphs are laid out with y down in pixels of the em size; the run's text space
    // has one unit per em and y up.
    const QTransform qt_to_text = QTransform::fromScale(1.0 / em_pixels, -1.0 / em_pixels);
    const QRawFont face = run.glyph_indices ? named_face(run.font) : QRawFont();
    painter_.save();
    painter_.setFont(font_for(run.font));
    painter_.setPen(to_qcolor(run.color));
    for (std::size_t i = 0; i < run.text.size(); ++i) {
        const QTransform at = QTransform::fromTranslate(run.origins[i].x, run.origins[i].y);
        // Applied from left to right: pixels to em units, the run's matrix, the character's
        // origin, then the device mapping. Moving the translation earlier would let the matrix
        // scale the origin too.
        painter_.setTransform(qt_to_text * to_qtransform(glyph) * at * device_);
        if (face.isValid()) {
            QGlyphRun glyphs;
            glyphs.setRawFont(face);
            glyphs.setGlyphIndexes({static_cast<quint32>(run.text[i])});
            glyphs.setPositions({QPointF(0, 0)});
            painter_.drawGlyphRun(QPointF(0, 0), glyphs);
            continue;
        }
        // Glyph numbers of a face this system lacks show as replacements.
        const char32_t c = run.glyph_indices ? U'?' : run.text[i];
        painter_.drawText(QPointF(0, 0), QString::fromUcs4(&c, 1));
    }
    painter_.restore();
}

// Results are fractions of the em: an ascent of 90 pixels at this font size gives 0.9.
metafile::FontMetrics PainterCanvas::metrics(const metafile::FontSpec& font) {
    const QFontMetricsF m(font_for(font));
    return {m.ascent() / em_pixels, m.descent() / em_pixels, m.averageCharWidth() / em_pixels};
}

double PainterCanvas::glyph_advance(const metafile::FontSpec& font, std::uint32_t glyph) {
    const QRawFont face = named_face(font);
    // Measures the same question mark that draw_text shows when the face is missing, so spacing
    // and drawing agree.
    if (!face.isValid())
        return advance(font, U'?');
    const QList<QPointF> advances = face.advancesForGlyphIndexes({static_cast<quint32>(glyph)});
    return advances.isEmpty() ? 0.0 : advances.front().x() / em_pixels;
}

double PainterCanvas::advance(const metafile::FontSpec& font, char32_t c) {
    const QFontMetricsF m(font_for(font));
    return m.horizontalAdvance(QString::fromUcs4(&c, 1)) / em_pixels;
}

} // namespace ui
