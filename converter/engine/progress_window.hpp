#pragma once

#include "platform/events.hpp"
#include "platform/messages.hpp"

#include <functional>
#include <memory>
#include <string>

namespace engine {

// How a progress window tells its session that the user pressed Cancel.
class CancelSink {
public:
    virtual ~CancelSink() = default;
    virtual void on_progress_cancel() = 0;
};

// What a progress window is made with.
struct ProgressWindowSetup {
    platform::WindowHandle owner = platform::no_window;
    std::string caption;
    std::string label;
    platform::AutoResetEvent* visible_event = nullptr; // set once, when first drawn
    CancelSink* cancel_sink = nullptr;                 // told when the user cancels
};

// One shown progress window, as a front end makes it (a Qt dialog, a line on the terminal).
// The window takes UM_PROGRESS_POSITION (lParam = percentage) through its message handle,
// sets the visible event the first time it is drawn, and on Cancel tells the cancel sink and
// closes itself. Every operation may be called from the controller's thread.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Opens the window and returns at once.
    virtual void open() = 0;
    // Where UM_PROGRESS_POSITION goes; no_window once the window has gone.
    virtual platform::WindowHandle handle() const = 0;
    // Ends the window if it is still open. Returns at once.
    virtual void end() = 0;
    // The window has gone (closed by `end` or by the user) and needs nothing more.
    virtual bool has_ended() const = 0;
};

using ProgressWindowFactory =
    std::function<std::unique_ptr<ProgressWindow>(const ProgressWindowSetup&)>;

// UM_PROGRESS_POSITION carries the percentage in lParam and, where the sender counts them,
// the pages done and the pages of the whole job in wParam (0 when it does not).
struct ProgressPages {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};
std::uintptr_t progress_wparam(ProgressPages pages) noexcept;
ProgressPages progress_pages(std::uintptr_t wparam) noexcept;

// The number of the registered progress message ("C4179363-A04E-4209-9DBD-E117B6E9C002").
std::uint32_t um_progress_position();
// The number of the registered completion message ("21DA3095-5863-46ad-834A-EB14B8960172").
std::uint32_t um_conversion_finished();

} // namespace engine
