#pragma once

namespace cli {

// The process entry of folionic: with no argument after the program path the desktop window
// opens; with any argument the unattended run converts what the command line names.
// Returns the process exit code.
int program_main(int argc, char** argv);

// The unattended run. Returns the exit code.
int run_unattended(int argc, char** argv);

// The desktop mode. Returns the exit code.
int run_desktop(int argc, char** argv);

} // namespace cli
