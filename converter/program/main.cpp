// The program's entry joins the two front ends: the command line and the desktop window.
#include "converter/cli/program_entry.hpp"
#include "converter/ui/desktop.hpp"

int main(int argc, char** argv) {
    cli::DesktopFrontEnd desktop;
    desktop.run_window = ui::run_desktop;
    desktop.hand_over = ui::hand_over_to_running_window;
    desktop.convert_with_window = ui::convert_with_progress_window;
    return cli::program_main(argc, argv, desktop);
}
