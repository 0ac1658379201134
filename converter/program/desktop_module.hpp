#pragma once

#include "converter/cli/program_entry.hpp"

// The desktop front end of folionic is a module of its own, "folionic-desktop.so", which the
// program loads only when a window is wanted: the unattended run then loads no window toolkit.
// The module takes the program's own libraries (the engine and everything below it) from the
// program, which exports them, so that one copy of each serves both.

namespace program {

// The module's file, in the helpers' folder (platform::program_folders()).
inline constexpr char desktop_module_file[] = "folionic-desktop.so";

// The one entry the module exports, and the version of the table it fills. The version
// changes whenever cli::DesktopFrontEnd or a function in it changes.
inline constexpr char desktop_entry_name[] = "folionic_desktop_front_end";
inline constexpr int desktop_interface_version = 1;

// The entry's type: fills `desktop` when `version` is the module's own; false otherwise.
using DesktopEntry = bool (*)(int version, cli::DesktopFrontEnd* desktop);

} // namespace program
