#pragma once

#include "pdf/emf/canvas.hpp"

#include <QFont>
#include <QTransform>

class QPainter;

namespace ui {

// Draws what the metafile player plays onto a QPainter: paths, clips, bitmaps and text in the
// system's fonts (fontconfig finds the face the metafile names, or a similar one).
// `device_to_painter` maps the metafile's device space onto the painter's coordinates.
// Works on any thread that owns the painter (a QImage painter off the GUI thread is fine).
class PainterCanvas final : public pdf::emf::Canvas {
public:
    PainterCanvas(QPainter& painter, const pdf::emf::Matrix& device_to_painter);

    void save() override;
    void restore() override;
    void clip(const pdf::emf::Path& path, pdf::emf::FillRule rule) override;
    void fill(const pdf::emf::Path& path, pdf::emf::FillRule rule, pdf::emf::Rgb color,
              double alpha) override;
    void stroke(const pdf::emf::Path& path, const pdf::emf::StrokeStyle& style) override;
    void draw_image(const imaging::Bitmap& bitmap, const pdf::emf::Matrix& image_to_device,
                    double alpha) override;
    void draw_text(const pdf::emf::TextRun& run) override;
    pdf::emf::FontMetrics metrics(const pdf::emf::FontSpec& font) override;
    double advance(const pdf::emf::FontSpec& font, char32_t c) override;

private:
    QFont font_for(const pdf::emf::FontSpec& spec) const;

    QPainter& painter_;
    QTransform device_;
    int depth_ = 0;
};

// The QTransform of an affine map of the metafile player.
QTransform to_qtransform(const pdf::emf::Matrix& m);

} // namespace ui
