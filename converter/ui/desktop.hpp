#pragma once

#include "converter/engine/session_settings.hpp"
#include "converter/ui/launch.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// The desktop mode of folionic: opens the main window and runs it until it closes. The window
// takes hand-overs from other programs while it runs. Returns the exit code (0).
int run_desktop(int argc, char** argv);

// The unattended run's conversion with the progress window of the desktop: runs the event loop
// on the calling thread until the session is done, and gives the problems it reported.
// nullopt, without starting anything, when no display is available.
std::optional<std::vector<std::string>>
convert_with_progress_window(const engine::SessionSettings& settings);

} // namespace ui
