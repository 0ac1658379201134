// The program's entry joins the two front ends: the command line, linked in, and the desktop
// window, loaded from its module only when a window is wanted.
#include "converter/cli/program_entry.hpp"
#include "converter/program/desktop_loader.hpp"

int main(int argc, char** argv) {
    return cli::program_main(argc, argv, program::desktop_on_demand());
}
