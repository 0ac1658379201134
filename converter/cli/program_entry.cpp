#include "converter/cli/program_entry.hpp"

#include "converter/cli/refusal.hpp"
#include "converter/engine/job_file.hpp"
#include "platform/paths.hpp"
#include "platform/shell_open.hpp"

#include <cstdio>
#include <filesystem>

namespace cli {

int program_main(int argc, char** argv, const DesktopFrontEnd& desktop) {
    if (argc < 2)
        return desktop.run_window ? desktop.run_window(argc, argv) : run_desktop(argc, argv);
    if (desktop.hand_over && desktop.hand_over(argc, argv))
        return exit_done;
    return run_unattended(argc, argv);
}

engine::SessionSettings make_session_settings(const CommandLineOptions& options,
                                              std::string job_path, std::string program_directory) {
    engine::SessionSettings settings;
    settings.job_path = std::move(job_path);
    settings.front_end_window = platform::no_window;
    settings.working_directory = std::move(program_directory);
    settings.mode = options.mode;
    settings.output = options.output;
    settings.use_prefix = !options.prefix.empty();
    settings.prefix = options.prefix;
    settings.profile_name = options.profile;
    settings.show_progress = options.progress_window;
    settings.use_bookmarks = options.bookmarks;
    return settings;
}

int run_unattended(int argc, char** argv) {
    return run_unattended(argc, argv, platform::program_directory(), run_conversion);
}

int run_unattended(int argc, char** argv, const std::string& program_directory,
                   const std::function<int(const engine::SessionSettings&)>& convert) {
    const std::string job_path = program_directory + "tmp.ini";

    CommandLineOptions options;
    if (!parse_command_line(argc, argv, options))
        return exit_refused;
    if (options.files.empty()) {
        report_refusal("No files to convert, cannot continue.");
        return exit_nothing_to_convert;
    }

    // A job file left by an earlier run could hand stale page keys to the engine. Whatever
    // stands there (a file, a link, an empty folder) goes, never what a link points to.
    std::error_code error;
    std::filesystem::remove(job_path, error);
    if (!engine::write_job_file(job_path, options.files))
        return exit_nothing_to_convert;

    int result = exit_done;
    {
        // The job file goes however the conversion ends.
        struct RemoveJobFile {
            const std::string& path;
            ~RemoveJobFile() {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        } remove_job_file{job_path};
        result = convert(make_session_settings(options, job_path, program_directory));
    }
    if (options.open_result) {
        const std::string target = result_to_open(options.output, program_directory);
        if (!target.empty())
            platform::shell_open(target);
    }
    return result;
}

std::string result_to_open(const std::string& output, const std::string& program_directory) {
    if (output.empty() || output.front() == '/')
        return output;
    return program_directory + output;
}

int run_desktop(int, char**) {
    std::fputs("folionic: the desktop window is not available in this build.\n", stderr);
    return 0;
}

} // namespace cli
