#pragma once

#include "converter/engine/progress_window.hpp"
#include "converter/ui/progress_link.hpp"

#include <memory>

namespace ui {

// The engine's side of a progress window shown on the GUI thread. The progress controller
// makes it and calls it on its own thread; none of its operations waits for the GUI thread.
// `open` asks the GUI thread for a ProgressWindow through a posted message and returns at once;
// the position messages go straight to that window's handle, and `end` posts it the end.
class GuiProgressWindow final : public engine::ProgressWindow {
public:
    GuiProgressWindow(const engine::ProgressWindowSetup& setup, platform::WindowHandle host);
    ~GuiProgressWindow() override;

    void open() override;
    platform::WindowHandle handle() const override;
    void end() override;
    bool has_ended() const override;

private:
    std::shared_ptr<ProgressLink> link_;
    platform::WindowHandle host_;
};

// Makes GuiProgressWindows. Call it on the GUI thread: it makes (once) the object there that
// opens the windows. When the GUI thread's event loop has gone, a window cannot open; the
// progress window then counts as shown and ended, so a conversion never waits for it.
engine::ProgressWindowFactory gui_progress_window_factory();

} // namespace ui
