#pragma once

namespace ui {

// The desktop mode of folionic: opens the main window and runs it until it closes. The window
// takes hand-overs from other programs while it runs. Returns the exit code (0).
int run_desktop(int argc, char** argv);

// For a start with file arguments while a window runs: hands the files to that window.
// True when the window took them. Starts no toolkit.
bool hand_over_to_running_window(int argc, char** argv);

} // namespace ui
