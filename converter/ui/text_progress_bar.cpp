#include "converter/ui/text_progress_bar.hpp"

#include <QPaintEvent>
#include <QPainter>

namespace ui {

TextProgressBar::TextProgressBar(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here; Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TextProgressBar::set_range(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

int TextProgressBar::set_position(int position) {
    const int old = position_;
    position_ = position;
    refresh();
    return old;
}

int TextProgressBar::offset_position(int delta) { return set_position(position_ + delta); }

int TextProgressBar::step_it() { return set_position(position_ + step_); }

int TextProgressBar::set_step(int step) {
    const int old = step_;
    step_ = step;
    return old;
}

std::optional<QColor> TextProgressBar::set_bar_colour(std::optional<QColor> colour) {
    std::swap(bar_colour_, colour);
    update();
    return colour;
}

std::optional<QColor> TextProgressBar::set_background_colour(std::optional<QColor> colour) {
    std::swap(background_colour_, colour);
    update();
    return colour;
}

std::optional<QColor> TextProgressBar::set_text_colour(std::optional<QColor> colour) {
    std::swap(text_colour_, colour);
    update();
    return colour;
}

void TextProgressBar::show_text(bool show) {
    show_text_ = show;
    update();
}

void TextProgressBar::set_text(const QString& text) {
    text_ = text;
    update();
}

int TextProgressBar::split_for(int width) const {
    if (lower_ >= upper_)
        return 0;
    // In integers, so that 29 of 100 is 29 and not 28.999...
    const long long done = static_cast<long long>(position_) - lower_;
    return static_cast<int>(done * width / (static_cast<long long>(upper_) - lower_));
}

int TextProgressBar::filled_width() const { return split_for(width()); }

QString TextProgressBar::shown_text() const {
    if (!text_.isEmpty())
        return text_;
    return QStringLiteral("%1%").arg(split_for(100));
}

void TextProgressBar::refresh() {
    // Only a change that shows is drawn: a new split, or a new text over an unchanged split
    // (a narrow bar can keep its split while the percentage moves on).
    if (drawn_split_ && *drawn_split_ == filled_width() && drawn_text_ == shown_text())
        return;
    repaint();
}

QSize TextProgressBar::sizeHint() const { return {200, fontMetrics().height() + 4}; }

void TextProgressBar::paintEvent(QPaintEvent*) {
    const QRect client = rect();
    const int split = filled_width();
    drawn_split_ = split;
    drawn_text_ = shown_text();
    if (lower_ >= upper_)
        return;

    const QColor bar = bar_colour_.value_or(palette().color(QPalette::Highlight));
    const QColor background = background_colour_.value_or(palette().color(QPalette::Base));

    QPainter painter(this);
    const QRect filled(client.left(), client.top(), std::clamp(split, 0, client.width()),
                       client.height());
    const QRect rest(filled.right() + 1, client.top(), client.width() - filled.width(),
                     client.height());
    painter.fillRect(filled, bar);
    painter.fillRect(rest, background);

    if (show_text_) {
        /* Twice, each clipped to one side: over the filled part in the text colour (automatic:
           the background colour), over the rest in the text colour (automatic: the bar's). */
        painter.setFont(font());
        painter.setClipRect(filled);
        painter.setPen(text_colour_.value_or(background));
        painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, drawn_text_);
        painter.setClipRect(rest);
        painter.setPen(text_colour_.value_or(bar));
        painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, drawn_text_);
        painter.setClipping(false);
    }

    const int r = client.right();
    const int b = client.bottom();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(client.left(), client.top(), r, client.top());
    painter.drawLine(client.left(), client.top(), client.left(), b);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r, client.top(), r, b);
    painter.drawLine(client.left(), b, r, b);
}

} // namespace ui
