#pragma once

namespace lang {
class LanguageTexts;
}

namespace settings {

// The settings manager's caption for its start-up messages.
inline constexpr const char* message_caption = "Settings manager";

// Runs the settings manager on the calling (GUI) thread, a QApplication being made already:
//  1. makes the options object by the ProgID "Tallowray" ("Cannot connect to ITallowray !" and
//     0 when there is none, whatever the command line says);
//  2. parses `argv` (program name first; "Memory allocation failed !" or "Wrong commandline
//     parameters !" and 0 on failure);
//  3. shows the settings dialog modally, transient for the X11 window given with -h where the
//     platform has X11 windows, otherwise owned by the active window, if any;
//  4. releases the options object (which writes the profile store).
// Returns the exit code: 1 for OK, 2 for Cancel, Escape or the close box, 0 for a failure
// before the dialog, -1 when the dialog could not be made.
int run_settings_manager(int argc, char** argv, lang::LanguageTexts& texts);

} // namespace settings
