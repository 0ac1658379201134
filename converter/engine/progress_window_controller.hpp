#pragma once

#include "converter/engine/progress_window.hpp"
#include "converter/engine/worker_thread.hpp"

#include <atomic>

namespace engine {

// Runs a progress window for a conversion session: a small thread that waits for the
// session's signals (show, a new percentage, close) and serves the window. The window itself
// runs where its front end runs windows; the controller reaches it only through its
// operations and posted messages.
class ProgressWindowController final : public WorkerThread {
public:
    ProgressWindowController(platform::WindowHandle owner, std::string caption, std::string label,
                             platform::AutoResetEvent& started_event,
                             platform::AutoResetEvent& closed_event, ProgressWindowFactory factory);
    ~ProgressWindowController() override;

    void set_cancel_sink(CancelSink& sink) noexcept { cancel_sink_ = &sink; }
    void set_visible_event(platform::AutoResetEvent& event) noexcept { visible_event_ = &event; }

    // Signals of the worker; `set_percent` and `close` only after `show`. `pages` goes to the
    // window with the percentage, where the worker counts pages.
    void show();
    void set_percent(std::uint32_t value, ProgressPages pages = {});
    void close();

    std::uint32_t percent() const noexcept { return percent_.load(); }

protected:
    std::uint32_t run() override;

private:
    platform::WindowHandle owner_;
    std::string caption_;
    std::string label_;
    platform::AutoResetEvent& started_event_;
    platform::AutoResetEvent& closed_event_;
    platform::AutoResetEvent* visible_event_ = nullptr;
    CancelSink* cancel_sink_ = nullptr;
    ProgressWindowFactory factory_;

    platform::AutoResetEvent show_event_;
    platform::AutoResetEvent progress_event_;
    platform::AutoResetEvent close_event_;
    std::atomic<std::uint32_t> percent_{0};
    std::atomic<std::uintptr_t> pages_{0};
    std::unique_ptr<ProgressWindow> window_;
};

} // namespace engine
