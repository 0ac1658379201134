#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

// A progress bar that draws itself and prints its state over the bar: the percentage done
// ("37%"), or a text of its own when one is set. The text is drawn twice, each time clipped to
// one side of the split, so with the automatic colours it reads in inverse colours over the
// filled part. A one-pixel frame (shadow at the top and left, highlight at the right and
// bottom) surrounds it. Nothing is drawn while the lower bound is not below the upper one.
class TextProgressBar final : public QWidget {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    // Range; the position is kept as it is.
    void set_range(int lower, int upper);
    int lower() const noexcept { return lower_; }
    int upper() const noexcept { return upper_; }

    // Each returns the old position. A position outside the range draws an empty or
    // over-full bar, and the text shows the computed percentage.
    int set_position(int position);
    int offset_position(int delta);
    int step_it();
    int position() const noexcept { return position_; }
    // Returns the old step.
    int set_step(int step);
    int step() const noexcept { return step_; }

    // Colours; an empty optional means automatic. Each returns the old setting.
    // Automatic: bar = the palette's highlight, background = the palette's base (window)
    // colour, text = the colour of the other side of the split.
    std::optional<QColor> set_bar_colour(std::optional<QColor> colour);
    std::optional<QColor> set_background_colour(std::optional<QColor> colour);
    std::optional<QColor> set_text_colour(std::optional<QColor> colour);

    // Whether the text is drawn at all (on at first).
    void show_text(bool show);
    bool text_shown() const noexcept { return show_text_; }

    // A text that replaces the percentage while it is not empty.
    void set_text(const QString& text);
    const QString& text() const noexcept { return text_; }

    // What the bar prints now: the text, or the percentage (truncated toward zero).
    QString shown_text() const;
    // The width of the filled part for the current client width, truncated toward zero.
    int filled_width() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The filled part's width for a client `width`; 0 when the range is empty.
    int split_for(int width) const;
    // Repaints when what the bar shows has changed since it was last drawn.
    void refresh();

    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    int step_ = 1;
    std::optional<QColor> bar_colour_;
    std::optional<QColor> background_colour_;
    std::optional<QColor> text_colour_;
    bool show_text_ = true;
    QString text_;
    // What was last drawn: the split and the text.
    std::optional<int> drawn_split_;
    QString drawn_text_;
};

} // namespace ui
