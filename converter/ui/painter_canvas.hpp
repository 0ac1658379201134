#pragma once

#include "metafile/canvas.hpp"

#include <QFont>
#include <QRawFont>
#include <QTransform>

class QPainter;

namespace ui {

// Draws what the metafile player plays onto a QPainter: paths, clips, bitmaps and text in the
// system's fonts (fontconfig finds the face the metafile names, or a similar one, and Qt falls
// back to other faces for characters it lacks); glyph numbers only in the face they belong to.
// `device_to_painter` maps the metafile's device space onto the painter's coordinates.
// Works on any thread that owns the painter (a QImage painter off the GUI thread is fine).
class PainterCanvas final : public metafile::Canvas {
public:
    PainterCanvas(QPainter& painter, const metafile::Matrix& device_to_painter);

    void save() override;
    void restore() override;
    void clip(const metafile::Path& path, metafile::FillRule rule) override;
    void fill(const metafile::Path& path, metafile::FillRule rule, metafile::Rgb color,
              double alpha) override;
    void stroke(const metafile::Path& path, const metafile::StrokeStyle& style) override;
    void draw_image(const imaging::Bitmap& bitmap, const metafile::Matrix& image_to_device,
                    double alpha) override;
    void draw_text(const metafile::TextRun& run) override;
    metafile::FontMetrics metrics(const metafile::FontSpec& font) override;
    double advance(const metafile::FontSpec& font, char32_t c) override;
    double glyph_advance(const metafile::FontSpec& font, std::uint32_t glyph) override;

private:
    QFont font_for(const metafile::FontSpec& wanted) const;
    // The face `wanted` names, for glyph numbers; an invalid font when this system lacks it.
    QRawFont named_face(const metafile::FontSpec& wanted) const;

    QPainter& painter_;
    QTransform device_;
    int depth_ = 0;
};

// The QTransform of an affine map of the metafile player.
QTransform to_qtransform(const metafile::Matrix& m);

} // namespace ui
