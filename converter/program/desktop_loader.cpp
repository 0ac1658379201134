#include "converter/program/desktop_loader.hpp"

#include "converter/engine/log_file.hpp"
#include "converter/program/desktop_module.hpp"
#include "converter/ui/launch.hpp"
#include "platform/program_folders.hpp"

#include <dlfcn.h>

namespace program {

std::string desktop_module_path() {
    return platform::program_folders().helpers + desktop_module_file;
}

std::optional<cli::DesktopFrontEnd> load_desktop_module(const std::string& path,
                                                        std::string& reason) {
    // Every symbol is bound now, so that a module that does not fit the program fails here,
    // with the loader's reason, and not later in the middle of a window.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        std::string words = error ? error : "the loader gave no reason";
        // The loader's words mostly begin with the path, which the message names already.
        if (words.starts_with(path + ": "))
            words.erase(0, path.size() + 2);
        reason = "cannot load " + path + ": " + words;
        return std::nullopt;
    }
    const auto entry = reinterpret_cast<DesktopEntry>(::dlsym(module, desktop_entry_name));
    cli::DesktopFrontEnd desktop;
    if (!entry) {
        reason = path + " has no entry " + desktop_entry_name +
                 ": it is not the desktop module of folionic";
        ::dlclose(module);
        return std::nullopt;
    }
    if (!entry(desktop_interface_version, &desktop) || !desktop.run_window ||
        !desktop.convert_with_window) {
        reason = path + " is the desktop module of another version of folionic";
        ::dlclose(module);
        return std::nullopt;
    }
    return desktop;
}

namespace {

// The module's front end, loaded once; nullptr with the reason when it cannot be.
const cli::DesktopFrontEnd* loaded_desktop(std::string& reason) {
    static std::string failure;
    static const std::optional<cli::DesktopFrontEnd> desktop =
        load_desktop_module(desktop_module_path(), failure);
    reason = failure;
    return desktop ? &*desktop : nullptr;
}

int run_window(int argc, char** argv) {
    std::string reason;
    if (const cli::DesktopFrontEnd* desktop = loaded_desktop(reason))
        return desktop->run_window(argc, argv);
    engine::echo_log_lines(cli::program_name);
    engine::log_line("Cannot open the desktop window: " + reason + ".");
    return exit_no_window;
}

std::optional<std::vector<std::string>>
convert_with_window(const engine::SessionSettings& settings) {
    // Without a display there is no window to show, and nothing to load.
    if (!ui::display_available())
        return std::nullopt;
    std::string reason;
    if (const cli::DesktopFrontEnd* desktop = loaded_desktop(reason))
        return desktop->convert_with_window(settings);
    engine::log_line("Cannot show the progress window: " + reason +
                     "; the progress goes to standard error instead.");
    return std::nullopt;
}

} // namespace

cli::DesktopFrontEnd desktop_on_demand() {
    cli::DesktopFrontEnd desktop;
    desktop.run_window = run_window;
    desktop.hand_over = ui::hand_over_to_running_window;
    desktop.convert_with_window = convert_with_window;
    return desktop;
}

} // namespace program
