/*
 * Starts the settings dialog as a program of its own. It answers --help and --version first, then
 * checks that a display can be reached, and only then creates the Qt application and passes the
 * saved arguments to run_settings_manager. The result of that call becomes the exit code of the
 * process.
 */
#include "lang/language_texts.hpp"
#include "settings/settings_manager.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr char usage[] =
    "Usage: optwright [-p] [-s] [-d] [-r] [-m] [-o] [-b] [-c STRING] [-h HWND]\n"
    "Edits the option profiles of the PDF converter and the interface language in one\n"
    "tabbed dialog. Each switch may be given once.\n"
    "\n"
    "  -p            PDF protection (the Security page)\n"
    "  -s            PDF settings (the General page)\n"
    "  -d            PDF description (the Document info page)\n"
    "  -r            raster parameters (the Raster settings page)\n"
    "  -m            Profiles manager (choose, save, delete profiles)\n"
    "  -o            Common settings (the interface language)\n"
    "  -b            Use bookmarks (the box on the General page)\n"
    "  -c STRING     Window caption\n"
    "  -h HWND       Parent window handle (an X11 window id, decimal)\n"
    "  --help        Display this help and exit\n"
    "  --version     Print the version and exit\n"
    "\n"
    "Without -p, -s and -d the Raster settings page is shown and no profile box.\n"
    "Exit codes: 1 OK, 2 Cancel, 0 stopped before the dialog (a message says why),\n"
    "3 no display to show the dialog on.\n";

constexpr int exit_no_display = 3;

// A variable that exists but is empty counts as not set.
bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether the dialog has somewhere to appear. Without one the toolkit would abort the program.
bool display_available() {
    if (is_set("QT_QPA_PLATFORM") || is_set("WAYLAND_DISPLAY"))
        return true; // the platform is chosen by whoever started us
    if (!is_set("DISPLAY"))
        return false;
    // With null arguments xcb takes the display name from DISPLAY. xcb_connect returns an object
    // even when it fails, so the error has to be asked for, and the object is released in both
    // cases.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

} // namespace

int main(int argc, char** argv) {
    // Runs before the display check so that both switches work without a display. They are
    // recognised at any position, so "-c --help" also prints the help.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("optwright 1.31");
            return 0;
        }
    }
    if (!display_available()) {
        std::fputs("optwright: no display to show the settings dialog on (DISPLAY is not set "
                   "or cannot be reached).\n",
                   stderr);
        return exit_no_display;
    }

    // The switches are read from the whole argument vector, as given: keep it before the
    // toolkit takes out the options it knows.
    std::vector<std::string> arguments(argv, argv + argc);
    // These point into the strings of arguments, which must therefore outlive the call below and
    // must not be changed in number or length meanwhile.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());

    // Takes argc by reference and may shrink it, so the code below uses the size of pointers
    // instead.
    QApplication application(argc, argv);
    lang::LanguageTexts texts;
    return settings::run_settings_manager(static_cast<int>(pointers.size()), pointers.data(),
                                          texts);
}
