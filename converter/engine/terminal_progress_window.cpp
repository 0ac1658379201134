#include "converter/engine/terminal_progress_window.hpp"

#include <unistd.h>

namespace engine {

TerminalProgressWindow::TerminalProgressWindow(ProgressWindowSetup setup, int fd)
    : setup_(std::move(setup)), fd_(fd), draws_(::isatty(fd) == 1) {}

TerminalProgressWindow::~TerminalProgressWindow() { end(); }

std::string TerminalProgressWindow::render_line(const std::string& caption,
                                                const std::string& label, std::uint32_t percent,
                                                std::size_t bar_width) {
    const std::uint32_t shown = percent > 100 ? 100 : percent;
    const std::size_t filled = bar_width * shown / 100;
    std::string line = caption + ": " + label + " [";
    line.append(filled, '#');
    line.append(bar_width - filled, ' ');
    line += "] " + std::to_string(percent) + "%";
    return line;
}

void TerminalProgressWindow::draw_locked() {
    if (!draws_)
        return;
    const std::string line = "\r" + render_line(setup_.caption, setup_.label, position_) + "\x1b[K";
    [[maybe_unused]] const auto written = ::write(fd_, line.data(), line.size());
}

void TerminalProgressWindow::open() {
    // Registered outside our lock: a post holds the registry's lock and then takes ours.
    const platform::WindowHandle handle = platform::register_message_target(*this);
    {
        std::lock_guard guard(lock_);
        handle_ = handle;
        draw_locked();
    }
    if (setup_.visible_event)
        setup_.visible_event->set();
}

platform::WindowHandle TerminalProgressWindow::handle() const {
    std::lock_guard guard(lock_);
    return handle_;
}

bool TerminalProgressWindow::accept(const platform::Message& message) {
    if (message.id != um_progress_position())
        return true;
    std::lock_guard guard(lock_);
    if (ended_)
        return true;
    position_ = static_cast<std::uint32_t>(message.lparam);
    draw_locked();
    return true;
}

void TerminalProgressWindow::end() {
    platform::WindowHandle handle;
    {
        std::lock_guard guard(lock_);
        if (ended_)
            return;
        ended_ = true;
        handle = handle_;
        handle_ = platform::no_window;
        if (draws_ && handle != platform::no_window) {
            const char newline = '\n';
            [[maybe_unused]] const auto written = ::write(fd_, &newline, 1);
        }
    }
    // Outside our lock: unregistering waits for a post in progress, which takes our lock.
    if (handle != platform::no_window)
        platform::unregister_message_target(handle);
}

bool TerminalProgressWindow::has_ended() const {
    std::lock_guard guard(lock_);
    return ended_;
}

std::uint32_t TerminalProgressWindow::position() const {
    std::lock_guard guard(lock_);
    return position_;
}

ProgressWindowFactory TerminalProgressWindow::factory() {
    return [](const ProgressWindowSetup& setup) -> std::unique_ptr<ProgressWindow> {
        return std::make_unique<TerminalProgressWindow>(setup);
    };
}

} // namespace engine
