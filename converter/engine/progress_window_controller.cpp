/*
 * Serves a progress window from its own thread. The signalling methods only set events; `run`
 * waits for them and creates, updates or ends the window, so only that thread touches `window_`.
 * The percentage and page counts cross over in atomics, where a newer value replaces an unread
 * one.
 */
#include "converter/engine/progress_window_controller.hpp"

#include <chrono>
#include <thread>

namespace engine {

ProgressWindowController::ProgressWindowController(platform::WindowHandle owner,
                                                   std::string caption, std::string label,
                                                   platform::AutoResetEvent& started_event,
                                                   platform::AutoResetEvent& closed_event,
                                                   ProgressWindowFactory factory)
    : owner_(owner), caption_(std::move(caption)), label_(std::move(label)),
      started_event_(started_event), closed_event_(closed_event), factory_(std::move(factory)) {}

ProgressWindowController::~ProgressWindowController() {
    // A stop request alone does not wake the thread from its wait; the close signal does.
    if (is_running())
        close_event_.set();
    // Called while the members `run` uses still exist; they are destroyed once this body ends.
    stop();
}

void ProgressWindowController::show() { show_event_.set(); }

void ProgressWindowController::set_percent(std::uint32_t value, ProgressPages pages) {
    // Stored before the event is set, so the woken thread finds these values or newer ones.
    // Several calls may merge into one wake-up.
    pages_.store(progress_wparam(pages));
    percent_.store(value);
    progress_event_.set();
}

void ProgressWindowController::close() { close_event_.set(); }

std::uint32_t ProgressWindowController::run() {
    started_event_.set();
    while (!stop_requested()) {
        // In list order: show wins over progress, progress over close.
        const auto which = platform::wait_for_any({&show_event_, &progress_event_, &close_event_});
        if (which == 0u) {
            ProgressWindowSetup setup;
            setup.owner = owner_;
            setup.caption = caption_;
            setup.label = label_;
            setup.visible_event = visible_event_;
            setup.cancel_sink = cancel_sink_;
            window_ = factory_ ? factory_(setup) : nullptr;
            if (window_) {
                window_->open();
            } else if (visible_event_) {
                // No window can be shown: the worker must not wait for one.
                visible_event_->set();
            }
        } else if (which == 1u) {
            // A percentage that arrives after the user has closed the window is dropped.
            if (window_ && !window_->has_ended())
                platform::post_message(window_->handle(), um_progress_position(), pages_.load(),
                                       static_cast<std::intptr_t>(percent_.load()));
        } else {
            if (window_) {
                window_->end();
                // `end` returns at once, so the window is polled until it has gone and only then
                // destroyed. The closed event follows, telling its waiter that no window is left.
                while (!window_->has_ended())
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                window_.reset();
            }
            closed_event_.set();
            break;
        }
    }
    return 0;
}

} // namespace engine
