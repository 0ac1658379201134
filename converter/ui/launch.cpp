/*
 * Passes the start's arguments on to the hand-over code and looks in the environment for a display
 * or platform name that is not empty.
 */
#include "converter/ui/launch.hpp"

#include "converter/ui/handover.hpp"

#include <cstdlib>

namespace ui {

bool hand_over_to_running_window(int argc, char** argv) {
    return handover::hand_over_arguments(argc, argv);
}

bool display_available() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace ui
