/*
 * Lays a picture out in the widget and paints it, scrolled or scaled to fit. A change of picture,
 * mode or widget size goes through lay_out, which turns displayed_ into destination_ and the state
 * of the scroll bars; paintEvent then shifts that rectangle by the bars' values. displayed_ must
 * therefore be set before lay_out runs. Sizes come from full_size_, not from the image's pixel
 * count.
 */
#include "converter/ui/picture_view.hpp"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace ui {

namespace {
constexpr int line_step = 5;
// Not given to the bars: their own page step is the visible extent, which sets the length of the
// handle, so on_bar_action applies this one instead.
constexpr int page_step = 50;
} // namespace

PictureView::PictureView(QWidget* parent)
    : QWidget(parent), horizontal_(new QScrollBar(Qt::Horizontal, this)),
      vertical_(new QScrollBar(Qt::Vertical, this)) {
    // Qt no longer erases the background first, so paintEvent has to fill all of the view that the
    // bars leave free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->hide();
        bar->setSingleStep(line_step);
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, bar](int action) { on_bar_action(*bar, action); });
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void PictureView::set_picture(const QImage& image, QSize full_size) {
    image_ = image;
    full_size_ = image.isNull() ? QSize() : full_size;
    // Back to the top left; setRange alone would keep the old picture's position wherever it is
    // still in range.
    horizontal_->setValue(0);
    vertical_->setValue(0);
    if (fit_)
        fit();
    else
        zoom_to(1.0);
}

void PictureView::clear_picture() {
    image_ = QImage();
    full_size_ = QSize();
    // A default QSize is -1 by -1, which exceeds no view, so lay_out hides both bars and sets them
    // to 0. The mode is kept for the next picture.
    displayed_ = QSize();
    lay_out();
    update();
}

void PictureView::set_notice(const QString& text) {
    notice_ = text;
    update();
}

void PictureView::fit() {
    fit_ = true;
    displayed_ = full_size_;
    horizontal_->hide();
    vertical_->hide();
    horizontal_->setValue(0);
    vertical_->setValue(0);
    lay_out();
    update();
}

void PictureView::zoom_to(double factor) {
    fit_ = false;
    zoom_ = factor;
    displayed_ = QSize(static_cast<int>(full_size_.width() * factor),
                       static_cast<int>(full_size_.height() * factor));
    lay_out();
    update();
}

void PictureView::lay_out() {
    const int cw = width();
    const int ch = height();
    const int dw = displayed_.width();
    const int dh = displayed_.height();
    if (!fit_ || (dw <= cw && dh <= ch)) {
        const bool show_v = ch < dh;
        const bool show_h = cw < dw;
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // Each bar takes its thickness from the other direction. A 500x300 picture in a 200x200
        // view with bars 16 thick leaves 184x184 visible, so the ranges are 0 to 316 and 0 to 116.
        const int visible_w = cw - (show_v ? bar : 0);
        const int visible_h = ch - (show_h ? bar : 0);
        vertical_->setVisible(show_v);
        horizontal_->setVisible(show_h);
        if (show_v) {
            vertical_->setGeometry(cw - bar, 0, bar, visible_h);
            vertical_->setPageStep(std::max(visible_h, 1));
            vertical_->setRange(0, std::max(dh - visible_h, 0)); // lowers a position beyond
        } else {
            // paintEvent subtracts the value even while the bar is hidden, so it must be 0.
            vertical_->setValue(0);
        }
        if (show_h) {
            horizontal_->setGeometry(0, ch - bar, visible_w, bar);
            horizontal_->setPageStep(std::max(visible_w, 1));
            horizontal_->setRange(0, std::max(dw - visible_w, 0));
        } else {
            horizontal_->setValue(0);
        }
        const int x = show_h ? 0 : (visible_w - dw) / 2;
        const int y = show_v ? 0 : (visible_h - dh) / 2;
        destination_ = QRect(x, y, dw, dh);
        return;
    }
    // Fit mode and too large: scaled down to fit, proportions kept, centred, no scroll bars.
    const double aspect = static_cast<double>(full_size_.width()) / full_size_.height();
    int w = 0;
    int h = 0;
    // The tighter side decides: 1600x800 (aspect 2) in a 400x300 view (1.33) takes the full width,
    // giving 400x200 at (0,50) and a zoom of 0.25.
    if (static_cast<double>(cw) / ch < aspect) {
        w = cw;
        h = static_cast<int>(cw / aspect);
    } else {
        h = ch;
        w = static_cast<int>(ch * aspect);
    }
    horizontal_->hide();
    vertical_->hide();
    destination_ = QRect((cw - w) / 2, (ch - h) / 2, w, h);
    zoom_ = static_cast<double>(w) / full_size_.width();
}

// Qt emits actionTriggered before it takes the slider position over as the value, so value() is
// still the old one and the position set here replaces Qt's. From 120 a page forward goes to 170,
// or to the maximum if that is less.
void PictureView::on_bar_action(QScrollBar& bar, int action) {
    // Qt pages by the visible size; this view pages by a fixed step.
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar.setSliderPosition(std::min(bar.value() + page_step, bar.maximum()));
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar.setSliderPosition(std::max(bar.value() - page_step, bar.minimum()));
}

void PictureView::resizeEvent(QResizeEvent*) {
    lay_out();
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QRect visible(0, 0, width() - (vertical_->isVisible() ? bar : 0),
                        height() - (horizontal_->isVisible() ? bar : 0));
    painter.fillRect(visible, palette().color(QPalette::Button));
    if (has_picture() && !image_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(visible);
        painter.drawImage(destination_.translated(-horizontal_->value(), -vertical_->value()),
                          image_);
        // The corner filled below lies outside `visible`, so the clip would swallow it.
        painter.setClipping(false);
    } else if (!notice_.isEmpty()) {
        // Centred across, its base line at the middle.
        const QFontMetrics metrics(font());
        const int x = (width() - metrics.horizontalAdvance(notice_)) / 2;
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(x, height() / 2, notice_);
    }
    // With both bars shown, neither covers the square where they would meet.
    if (horizontal_->isVisible() && vertical_->isVisible())
        painter.fillRect(QRect(visible.right() + 1, visible.bottom() + 1, bar, bar), Qt::white);
}

} // namespace ui
