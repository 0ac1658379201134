#pragma once

#include <QImage>
#include <QWidget>

class QScrollBar;

namespace ui {

// Shows one picture. In fit mode (the start) a picture larger than the view is scaled down to
// fit, keeping its proportions, and centred; a smaller one is shown at its own size, centred,
// never enlarged. `zoom_to` leaves fit mode and shows the picture at a factor of its size with
// scroll bars where it does not fit: a line step scrolls 5 pixels, a page step 50. Placed at
// the top left in a direction with a scroll bar and centred in one without.
//
// The pixels it is given may be fewer than the picture has (a preview decodes only what it can
// show); the layout is computed from `full_size` and the pixels are stretched over it.
// Without a picture it shows its background and, when set, the notice text.
class PictureView final : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void set_picture(const QImage& image, QSize full_size);
    void clear_picture();
    bool has_picture() const noexcept { return !full_size_.isEmpty(); }
    QSize full_size() const noexcept { return full_size_; }

    // The notice drawn while there is no picture; empty for none.
    void set_notice(const QString& text);
    const QString& notice() const noexcept { return notice_; }

    void zoom_to(double factor);
    void fit();
    bool fit_mode() const noexcept { return fit_; }
    double zoom() const noexcept { return zoom_; }

    // Where the picture lies in the view (before scrolling), and the scroll state.
    QRect destination() const noexcept { return destination_; }
    QSize displayed_size() const noexcept { return displayed_; }
    QScrollBar& horizontal_bar() const noexcept { return *horizontal_; }
    QScrollBar& vertical_bar() const noexcept { return *vertical_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void lay_out();
    void on_bar_action(QScrollBar& bar, int action);

    QImage image_;
    QSize full_size_;
    QString notice_;
    bool fit_ = true;
    double zoom_ = 1.0;
    QSize displayed_;
    QRect destination_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
};

} // namespace ui
