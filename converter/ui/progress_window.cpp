#include "converter/ui/progress_window.hpp"

#include "converter/ui/dialog_units.hpp"
#include "converter/ui/program_info.hpp"
#include "converter/ui/text_progress_bar.hpp"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace ui {

ProgressWindow::ProgressWindow(std::shared_ptr<ProgressLink> link, QWidget* owner)
    : QDialog(owner), link_(std::move(link)), label_(new QLabel(this)),
      bar_(new TextProgressBar(this)), cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(QString::fromLatin1(program_caption));

    const QFontMetrics metrics(font());
    label_->setText(QString::fromStdString(link_->setup.label));
    label_->setGeometry(dialog_units(metrics, 3, 3, 134, 8));
    bar_->setGeometry(dialog_units(metrics, 3, 24, 134, 8));
    bar_->set_range(0, 100);
    QRect button = dialog_units(metrics, 100, 46, 38, 12);
    button.setHeight(std::max(button.height(), cancel_->sizeHint().height()));
    cancel_->setGeometry(button);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
    const QRect whole = dialog_units(metrics, 0, 0, 140, 60);
    setFixedSize(whole.width(), std::max(whole.height(), button.bottom() + 6));

    target_ = std::make_unique<WindowMessageTarget>(*this);
    link_->window.store(target_->handle());
    // The controller may have asked for the end before it could see this window.
    if (link_->end_requested.load())
        finish();
}

ProgressWindow::~ProgressWindow() {
    // Also when the owner takes the window with it.
    target_.reset();
    mark_visible();
    link_->window.store(platform::no_window);
    link_->ended.store(true);
}

platform::WindowHandle ProgressWindow::handle() const noexcept {
    return target_ ? target_->handle() : platform::no_window;
}

std::uint32_t ProgressWindow::um_end_progress_window() {
    static const std::uint32_t id = platform::register_window_message("Folionic.EndProgressWindow");
    return id;
}

bool ProgressWindow::event(QEvent* event) {
    if (event->type() != WindowMessageEvent::event_type())
        return QDialog::event(event);
    const platform::Message& message = static_cast<WindowMessageEvent*>(event)->message();
    if (finished_)
        return true;
    if (message.id == engine::um_progress_position())
        bar_->set_position(static_cast<int>(message.lparam));
    else if (message.id == um_end_progress_window())
        finish();
    return true;
}

void ProgressWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    mark_visible();
}

void ProgressWindow::mark_visible() {
    // Once. A window that closes before it was ever drawn sets it too, so that nobody waits
    // for a window that will not come.
    if (visible_signalled_)
        return;
    visible_signalled_ = true;
    if (link_->setup.visible_event)
        link_->setup.visible_event->set();
}

void ProgressWindow::reject() {
    if (finished_)
        return;
    if (link_->setup.cancel_sink)
        link_->setup.cancel_sink->on_progress_cancel();
    finish();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // The close box is Cancel; a close of our own (finish) has already done its part.
    if (!finished_) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

void ProgressWindow::finish() {
    if (finished_)
        return;
    finished_ = true;
    // No message reaches the window from here on; the controller sees it gone.
    target_.reset();
    mark_visible();
    link_->window.store(platform::no_window);
    link_->ended.store(true);
    hide();
    deleteLater();
}

} // namespace ui
