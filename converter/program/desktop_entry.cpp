// The entry of the desktop module: hands the program the desktop front end.
#include "converter/program/desktop_module.hpp"
#include "converter/ui/desktop.hpp"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool
folionic_desktop_front_end(int version, cli::DesktopFrontEnd* desktop) {
    static_assert(std::is_same_v<decltype(&folionic_desktop_front_end), program::DesktopEntry>);
    if (version != program::desktop_interface_version || !desktop)
        return false;
    desktop->run_window = ui::run_desktop;
    desktop->hand_over = ui::hand_over_to_running_window;
    desktop->convert_with_window = ui::convert_with_progress_window;
    return true;
}
