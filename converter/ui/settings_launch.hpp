#pragma once

#include <QStringList>

#include <cstdint>
#include <string>

namespace ui {

// The arguments the settings manager is started with: its pages, the profile box, the
// language page, the caption "Folionic", and "-h" directly followed by the decimal id of the
// window that owns its dialog (for example "-h1234").
QStringList settings_arguments(std::uint64_t window_id);

// Starts "optwright" from `program_directory` (ending in "/") with settings_arguments, in that
// directory (where the option profiles are), without a shell and without waiting for it.
// False when it could not be started.
bool open_settings_manager(const std::string& program_directory, std::uint64_t window_id);

// The help file of the program at `program_path`: its file name with ".html" appended, in
// `data_folder` (ending in "/"; the program's own folder in the portable layout).
std::string help_file_path(const std::string& program_path, const std::string& data_folder);

// Opens the help file of the running program with the user's browser. False when no opener
// could be started.
bool show_help_file();

// Opens the project's web address with the user's browser.
bool visit_web_site();

} // namespace ui
