#pragma once

#include "converter/cli/program_entry.hpp"

#include <optional>
#include <string>

namespace program {

// The exit code of folionic without arguments when the window cannot be opened.
inline constexpr int exit_no_window = 1;

// The desktop module of the running program: its folder of helpers and the module's file.
std::string desktop_module_path();

// Loads the desktop module at `path` (kept loaded for the life of the process) and gives the
// front end it fills in; nullopt with `reason` set when it cannot be loaded ("cannot load
// /x/folionic-desktop.so: ...", with the loader's own words), has no entry or is of another
// version.
std::optional<cli::DesktopFrontEnd> load_desktop_module(const std::string& path,
                                                        std::string& reason);

// The desktop front end that folionic hands its command line: the hand-over to a running
// window is the program's own; the window and the progress window load the module on first
// use. When it cannot be loaded, the window reports why (standard error and the log) and ends
// with exit_no_window, and the progress window reports why and leaves the progress to the
// terminal.
cli::DesktopFrontEnd desktop_on_demand();

} // namespace program
