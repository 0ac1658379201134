/*
 * Starts the program without a desktop front end, so a bare start reaches run_desktop.
 */
#include "converter/cli/program_entry.hpp"

int main(int argc, char** argv) { return cli::program_main(argc, argv); }
