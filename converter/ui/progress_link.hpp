#pragma once

#include "converter/engine/progress_window.hpp"

#include <atomic>

namespace ui {

// What a progress window on the GUI thread shares with the engine-side object that the
// controller thread drives (GuiProgressWindow). Only atomics cross the threads; the setup is
// written before the window is asked for and read-only afterwards.
//
// The two stores that race, `end_requested` (controller) and `window` (GUI thread), are
// sequentially consistent and each side reads the other's after its own: either the
// controller sees the window and posts it the end, or the window sees the request and ends
// itself. A window that has gone never comes back.
struct ProgressLink {
    engine::ProgressWindowSetup setup;
    std::atomic<platform::WindowHandle> window{platform::no_window};
    std::atomic<bool> end_requested{false};
    std::atomic<bool> ended{false};
};

} // namespace ui
