#include "converter/ui/gui_progress_window.hpp"

#include "converter/ui/progress_window.hpp"
#include "converter/ui/window_messages.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

std::uint32_t um_open_progress_window() {
    static const std::uint32_t id =
        platform::register_window_message("Folionic.OpenProgressWindow");
    return id;
}

// Opens progress windows on the GUI thread. One per process, a child of the application.
// UM_OPEN_PROGRESS_WINDOW carries a heap `std::shared_ptr<ProgressLink>` in lParam, which the
// host takes over and frees.
class ProgressWindowHost final : public QObject {
public:
    explicit ProgressWindowHost(QObject* parent) : QObject(parent), target_(*this) {}

    platform::WindowHandle handle() const noexcept { return target_.handle(); }

protected:
    bool event(QEvent* event) override {
        if (event->type() != WindowMessageEvent::event_type())
            return QObject::event(event);
        const platform::Message& message = static_cast<WindowMessageEvent*>(event)->message();
        if (message.id == um_open_progress_window())
            open(std::unique_ptr<std::shared_ptr<ProgressLink>>(
                reinterpret_cast<std::shared_ptr<ProgressLink>*>(message.lparam)));
        return true;
    }

private:
    static void open(std::unique_ptr<std::shared_ptr<ProgressLink>> carried) {
        std::shared_ptr<ProgressLink> link = std::move(*carried);
        if (link->end_requested.load()) {
            // Closed before it could open: nothing to show, nobody to wait for.
            if (link->setup.visible_event)
                link->setup.visible_event->set();
            link->ended.store(true);
            return;
        }
        // The owner is the window of the object behind the owner's handle (the object itself
        // may be a plain QObject inside a window).
        QWidget* owner = nullptr;
        for (QObject* object = WindowMessageTarget::receiver(link->setup.owner); object && !owner;
             object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object))
                owner = widget->window();
        }
        auto* window = new ProgressWindow(link, owner);
        if (!link->ended.load())
            window->show();
    }

    WindowMessageTarget target_;
};

} // namespace

GuiProgressWindow::GuiProgressWindow(const engine::ProgressWindowSetup& setup,
                                     platform::WindowHandle host)
    : link_(std::make_shared<ProgressLink>()), host_(host) {
    link_->setup = setup;
}

GuiProgressWindow::~GuiProgressWindow() { end(); }

void GuiProgressWindow::open() {
    auto carried = std::make_unique<std::shared_ptr<ProgressLink>>(link_);
    if (platform::post_message(host_, um_open_progress_window(), 0,
                               reinterpret_cast<std::intptr_t>(carried.get()))) {
        carried.release(); // the host frees it
        return;
    }
    // No GUI thread to show it: shown and gone at once.
    if (link_->setup.visible_event)
        link_->setup.visible_event->set();
    link_->ended.store(true);
}

platform::WindowHandle GuiProgressWindow::handle() const { return link_->window.load(); }

void GuiProgressWindow::end() {
    link_->end_requested.store(true);
    const platform::WindowHandle window = link_->window.load();
    if (window != platform::no_window)
        platform::post_message(window, ui::ProgressWindow::um_end_progress_window());
}

bool GuiProgressWindow::has_ended() const {
    if (link_->ended.load())
        return true;
    // The opening request dies with a host that went before it could serve it.
    return link_->window.load() == platform::no_window && !WindowMessageTarget::exists(host_);
}

engine::ProgressWindowFactory gui_progress_window_factory() {
    static QPointer<ProgressWindowHost> host;
    if (!host)
        host = new ProgressWindowHost(QCoreApplication::instance());
    const platform::WindowHandle handle = host->handle();
    return [handle](const engine::ProgressWindowSetup& setup) {
        return std::make_unique<GuiProgressWindow>(setup, handle);
    };
}

} // namespace ui
