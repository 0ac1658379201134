#pragma once

#include "converter/ui/progress_link.hpp"
#include "converter/ui/window_messages.hpp"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace ui {

class TextProgressBar;

// The small window a conversion shows while it runs: the caption "Folionic 1.31", one line of
// text, a TextProgressBar from 0 to 100 and Cancel. Modal to its owner (the whole application
// when it has none) and centred over it.
//
// Lives on the GUI thread and is reached through its message handle: UM_PROGRESS_POSITION
// (lParam = the new position) moves the bar; the private end message closes it. The first
// time it is drawn it sets the link's visible event. Cancel (the button, Escape or the close
// box) tells the link's cancel sink and closes the window; the conversion goes on without it.
// However it closes, it unregisters its handle, marks the link ended and deletes itself.
class ProgressWindow final : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(std::shared_ptr<ProgressLink> link, QWidget* owner);
    ~ProgressWindow() override;

    platform::WindowHandle handle() const noexcept;
    TextProgressBar& bar() noexcept { return *bar_; }
    QPushButton& cancel_button() noexcept { return *cancel_; }

    // The private message that ends the window.
    static std::uint32_t um_end_progress_window();

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Closes without telling the cancel sink.
    void finish();
    void mark_visible();

    std::shared_ptr<ProgressLink> link_;
    std::unique_ptr<WindowMessageTarget> target_;
    QLabel* label_;
    TextProgressBar* bar_;
    QPushButton* cancel_;
    bool visible_signalled_ = false;
    bool finished_ = false;
};

} // namespace ui
