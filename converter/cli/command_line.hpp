#pragma once

#include "converter/engine/session_settings.hpp"

#include <string>
#include <vector>

namespace cli {

// Output modes.
using engine::OutputMode;
inline constexpr OutputMode all_in_one = OutputMode::all_in_one;
inline constexpr OutputMode one_per_file = OutputMode::one_per_file;
inline constexpr OutputMode one_per_dir = OutputMode::one_per_dir;

// What the command line of the unattended run asks for.
struct CommandLineOptions {
    OutputMode mode = all_in_one;
    std::string output;  // -o, the target file or directory as typed
    std::string prefix;  // -p, empty when absent
    std::string profile; // -s, empty when absent
    bool open_result = false;
    bool progress_window = false;
    bool bookmarks = false;
    std::vector<std::string> files; // input image paths in command-line order
};

// Parses the unattended command line (argv[0] is the program path) into `options`, which must
// be empty, and collects the input files in the order they were typed. Relative inputs are
// completed against `working_directory`. Returns false when the command line is refused:
// the reason is logged (and shown on a terminal), and `options` stays empty. "--help" prints
// the usage to standard output and returns false without a log line.
bool parse_command_line(int argc, char** argv, CommandLineOptions& options,
                        const std::string& working_directory);

// The same, completing relative inputs against the current directory.
bool parse_command_line(int argc, char** argv, CommandLineOptions& options);

} // namespace cli
