#pragma once

#include "converter/cli/command_line.hpp"
#include "converter/engine/session_settings.hpp"

#include <functional>
#include <string>

namespace cli {

// The desktop front end, as the program hands it in (the command line knows nothing of it).
struct DesktopFrontEnd {
    // Opens the window and runs it until it closes; returns the exit code.
    int (*run_window)(int argc, char** argv) = nullptr;
    // Hands the files the arguments name to a running window; false when that does not apply
    // or no window took them. Must not start the window toolkit.
    bool (*hand_over)(int argc, char** argv) = nullptr;
};

// The process entry of folionic: with no argument after the program path the desktop window
// opens; with any argument the unattended run converts what the command line names, unless
// the arguments are only files and a running window takes them. Returns the process exit code.
int program_main(int argc, char** argv, const DesktopFrontEnd& desktop = {});

// Exit codes of the unattended run.
inline constexpr int exit_done = 0;
inline constexpr int exit_refused = 1;
inline constexpr int exit_nothing_to_convert = 2;
// Something could not be converted or written; the log names each input or document.
inline constexpr int exit_not_all_converted = 3;

// The unattended run: parses the command line, writes the job file "tmp.ini" into the program
// directory, runs the conversion and deletes the job file again. Returns the exit code: 1
// when the command line is refused, 2 when it names no image file or the job file cannot be
// written, otherwise the result of the conversion (0).
int run_unattended(int argc, char** argv);

// The same with the program directory (ending in "/") and the conversion given, for tests.
int run_unattended(int argc, char** argv, const std::string& program_directory,
                   const std::function<int(const engine::SessionSettings&)>& convert);

// The session settings that the unattended run makes from its command line.
engine::SessionSettings make_session_settings(const CommandLineOptions& options,
                                              std::string job_path, std::string program_directory);

// What -a opens after the run: the output, a relative one taken in the program directory
// (where the engine wrote it). Empty when there is no output to open.
std::string result_to_open(const std::string& output, const std::string& program_directory);

// The desktop mode when no window is built in: says so. Returns the exit code.
int run_desktop(int argc, char** argv);

// Starts a conversion session with `settings` and returns once it has signalled that it is done
// (or could not run at all). Its result is the exit code of the unattended run.
int run_conversion(const engine::SessionSettings& settings);

} // namespace cli
