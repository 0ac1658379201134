/*
 * Starts the settings manager as a detached process and passes the help file or the web address to
 * the platform's opener. The argument list and the help path come from functions that only build
 * strings, so they can be checked without starting anything.
 */
#include "converter/ui/settings_launch.hpp"

#include "converter/ui/program_info.hpp"
#include "platform/paths.hpp"
#include "platform/program_folders.hpp"
#include "platform/shell_open.hpp"

#include <QProcess>

namespace ui {

QStringList settings_arguments(std::uint64_t window_id) {
    return {QStringLiteral("-b"),
            QStringLiteral("-m"),
            QStringLiteral("-d"),
            QStringLiteral("-p"),
            QStringLiteral("-s"),
            QStringLiteral("-o"),
            QStringLiteral("-c"),
            QStringLiteral("Folionic"),
            QStringLiteral("-h") + QString::number(window_id)};
}

bool open_settings_manager(const std::string& program_directory, std::uint64_t window_id) {
    const QString directory = QString::fromStdString(program_directory);
    // QProcess runs the program itself (fork and exec), never a shell.
    return QProcess::startDetached(directory + QStringLiteral("optwright"),
                                   settings_arguments(window_id), directory);
}

std::string help_file_path(const std::string& program_path, const std::string& data_folder) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name:
    // "/opt/x/folionic" and "folionic" both give "folionic.html".
    return data_folder + program_path.substr(program_path.rfind('/') + 1) + ".html";
}

bool show_help_file() {
    return platform::shell_open(
        help_file_path(platform::program_path(), platform::program_folders().data));
}

bool visit_web_site() { return platform::shell_open(web_site_address); }

} // namespace ui
