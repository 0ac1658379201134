#pragma once

#include "converter/engine/session_settings.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// Output modes.
using engine::OutputMode;
inline constexpr OutputMode all_in_one = OutputMode::all_in_one;
inline constexpr OutputMode one_per_file = OutputMode::one_per_file;
inline constexpr OutputMode one_per_dir = OutputMode::one_per_dir;

// The program's name and version as "--version" prints them.
inline constexpr char program_name[] = "folionic";
inline constexpr char program_version[] = "1.31";

// What the command line of the unattended run asks for.
struct CommandLineOptions {
    OutputMode mode = all_in_one;
    std::string output;  // -o, the target file or directory, made absolute
    std::string prefix;  // -p, empty when absent
    std::string profile; // -s, empty when absent
    bool open_result = false;
    bool progress_window = false;
    bool bookmarks = false;
    std::vector<std::string> files; // input image paths in command-line order
    std::size_t skipped_inputs = 0; // inputs skipped with a log line saying why
};

enum class ParseResult {
    convert, // the record is complete and the inputs are collected
    done,    // --help or --version was answered on standard output; nothing more to do
    refused, // the reason is logged (and on standard error); the record stays empty
};

// Parses the unattended command line (argv[0] is the program path) into `options`, which must
// be empty, and collects the input files in the order they were typed. Relative inputs and a
// relative -o are completed against `working_directory`.
//
// Refuses, naming the argument and suggesting --help: an unknown switch, a switch without its
// value or given twice, -d together with -e, no -o, "-o -", -e or -d with an -o that names a
// file (an existing one, or a name ending in ".pdf"), a prefix that holds "/" or is "." or "..".
ParseResult parse_command_line(int argc, char** argv, CommandLineOptions& options,
                               const std::string& working_directory);

// The same, completing relative paths against the current directory.
ParseResult parse_command_line(int argc, char** argv, CommandLineOptions& options);

// One entry of the option table as --help lists it (and the manual page, made from it).
struct OptionHelp {
    std::string short_names; // one letter per short form ("oO"), empty for none
    std::string long_name;   // without the dashes, empty for none
    std::string value;       // what the option takes ("DIR|FILE"), empty for a switch
    std::string glossary;
};

// The option table, in the order --help lists it.
std::vector<OptionHelp> option_help();

} // namespace cli
