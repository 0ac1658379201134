#pragma once

#include "converter/engine/session_settings.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// The desktop mode of folionic: opens the main window and runs it until it closes. The window
// takes hand-overs from other programs while it runs. Returns the exit code (0).
int run_desktop(int argc, char** argv);

// For a start with file arguments while a window runs: hands the files to that window.
// True when the window took them. Starts no toolkit.
bool hand_over_to_running_window(int argc, char** argv);

// Whether a window can be shown: a display (X11 or Wayland) or a Qt platform was named.
bool display_available();

// The unattended run's conversion with the progress window of the desktop: runs the event loop
// on the calling thread until the session is done, and gives the problems it reported.
// nullopt, without starting anything, when no display is available.
std::optional<std::vector<std::string>>
convert_with_progress_window(const engine::SessionSettings& settings);

} // namespace ui
