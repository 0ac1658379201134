#pragma once

#include "converter/cli/command_line.hpp"
#include "converter/engine/session_settings.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The desktop front end, as the program hands it in (the command line knows nothing of it).
struct DesktopFrontEnd {
    // Opens the window and runs it until it closes; returns the exit code.
    int (*run_window)(int argc, char** argv) = nullptr;
    // Hands the files the arguments name to a running window; false when that does not apply
    // or no window took them. Must not start the window toolkit.
    bool (*hand_over)(int argc, char** argv) = nullptr;
    // Runs a conversion that asks for a progress window with the desktop's window; gives the
    // problems the session reported, or nullopt when no display is available (the progress is
    // then drawn on the terminal).
    std::optional<std::vector<std::string>> (*convert_with_window)(
        const engine::SessionSettings& settings) = nullptr;
};

// The process entry of folionic: with no argument after the program path the desktop window
// opens; with any argument the unattended run converts what the command line names, unless
// the arguments are only files and a running window takes them. Returns the process exit code.
int program_main(int argc, char** argv, const DesktopFrontEnd& desktop = {});

// Exit codes of the unattended run.
inline constexpr int exit_done = 0; // every input became a page of a written document
inline constexpr int exit_refused = 1;
// Nothing to convert, or the job file could not be written.
inline constexpr int exit_nothing_to_convert = 2;
// Something was skipped, could not be converted or written, or the result could not be opened;
// standard error and the log name each.
inline constexpr int exit_not_all_converted = 3;

// Without -w, terminal progress is drawn only for jobs of more pages than this.
inline constexpr std::uint32_t few_pages = 3;

// Runs one conversion: its settings, and the least number of pages above which the terminal
// progress is drawn (0: always). Returns the exit code of the conversion.
using Conversion =
    std::function<int(const engine::SessionSettings&, std::uint32_t progress_min_pages)>;

// The unattended run: parses the command line (every log line also going to standard error),
// writes a job file of its own, runs the conversion, removes the job file and opens the result
// when -a asks for it. Returns the exit code.
int run_unattended(int argc, char** argv);

// The same with the job file's folder, the program directory (ending in "/", made current
// while converting) and the conversion given.
int run_unattended(int argc, char** argv, const std::filesystem::path& job_folder,
                   const std::string& program_directory, const Conversion& convert);

// The session settings that the unattended run makes from its command line. Progress is shown
// when -w asks for it or `stderr_is_terminal`.
engine::SessionSettings make_session_settings(const CommandLineOptions& options,
                                              std::string job_path, std::string program_directory,
                                              bool stderr_is_terminal);

// What -a opens after the run: the document (with its prefix) or the output folder.
std::string result_to_open(const CommandLineOptions& options);

// The exit code of a conversion that reported `problems`; each is reported as a refusal.
int report_problems(const std::vector<std::string>& problems);

// The desktop mode when no window is built in: says so. Returns the exit code.
int run_desktop(int argc, char** argv);

// Starts a conversion session with `settings`, drawing its progress on standard error, and
// returns once it has signalled that it is done (or could not run at all). Reports every
// problem and returns 0 when there was none, 3 otherwise.
int run_conversion(const engine::SessionSettings& settings, std::uint32_t progress_min_pages);

} // namespace cli
