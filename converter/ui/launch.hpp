#pragma once

namespace ui {

// What a start of folionic asks of the desktop before any window toolkit runs. These need
// neither Qt nor a display, so the unattended run can use them without loading the window.

// For a start with file arguments while a window runs: hands the files to that window.
// True when the window took them. Starts no toolkit.
bool hand_over_to_running_window(int argc, char** argv);

// Whether a window can be shown: a display (X11 or Wayland) or a Qt platform was named.
bool display_available();

} // namespace ui
