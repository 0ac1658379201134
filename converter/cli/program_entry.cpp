#include "converter/cli/program_entry.hpp"

#include "converter/cli/refusal.hpp"
#include "converter/engine/job_file.hpp"
#include "converter/engine/log_file.hpp"
#include "converter/engine/output_naming.hpp"
#include "platform/paths.hpp"
#include "platform/shell_open.hpp"

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <unistd.h>

namespace cli {

int program_main(int argc, char** argv, const DesktopFrontEnd& desktop) {
    // A write past the file-size limit (ulimit -f) then fails with EFBIG and takes the path of
    // every other write failure, reported and logged, instead of ending the process silently.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2)
        return desktop.run_window ? desktop.run_window(argc, argv) : run_desktop(argc, argv);
    // The heap works from the start as glibc's own tuning would leave it after the first large
    // blocks are freed: blocks below 32 MiB come from the heap, and its free top goes back to
    // the system beyond 32 MiB. glibc begins by mapping each block of 128 KiB or more for
    // itself and raising that bound to the size of each such block freed. On a long job the
    // text of its file list, freed on the way, raised the bound part way, and the later blocks
    // taken from the heap instead left their pages resident (a tenth more memory at 5,000 pages
    // than at 100); a page's pixels, taken and freed again for every page, were handed back and
    // faulted in anew each time.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
    if (desktop.hand_over && desktop.hand_over(argc, argv))
        return exit_done;
    if (!desktop.convert_with_window)
        return run_unattended(argc, argv);
    engine::echo_log_lines(program_name);
    return run_unattended(
        argc, argv, engine::JobFile::default_folder(), platform::program_directory(),
        [&desktop](const engine::SessionSettings& settings, std::uint32_t progress_min_pages) {
            // -w (progress for every run) shows the desktop's progress window where a display
            // is; otherwise the terminal draws the progress.
            if (progress_min_pages == 0 && settings.show_progress) {
                if (const auto problems = desktop.convert_with_window(settings))
                    return report_problems(*problems);
            }
            return run_conversion(settings, progress_min_pages);
        });
}

engine::SessionSettings make_session_settings(const CommandLineOptions& options,
                                              std::string job_path, std::string program_directory,
                                              bool stderr_is_terminal) {
    engine::SessionSettings settings;
    settings.job_path = std::move(job_path);
    settings.front_end_window = platform::no_window;
    settings.working_directory = std::move(program_directory);
    settings.mode = options.mode;
    settings.output = options.output;
    settings.use_prefix = !options.prefix.empty();
    settings.prefix = options.prefix;
    settings.profile_name = options.profile;
    settings.show_progress = options.progress_window || stderr_is_terminal;
    settings.use_bookmarks = options.bookmarks;
    return settings;
}

std::string result_to_open(const CommandLineOptions& options) {
    if (options.mode == all_in_one)
        return engine::single_document_name(options.output, !options.prefix.empty(),
                                            options.prefix);
    return options.output;
}

int run_unattended(int argc, char** argv) {
    engine::echo_log_lines(program_name);
    return run_unattended(argc, argv, engine::JobFile::default_folder(),
                          platform::program_directory(), run_conversion);
}

namespace {

// Opens the result of the run; false (with the reason reported) when there is nothing to open
// or no program to open it with.
bool open_result(const CommandLineOptions& options) {
    const std::string target = result_to_open(options);
    if (::access(target.c_str(), F_OK) != 0) {
        report_refusal("Cannot open " + target + ": it was not written.");
        return false;
    }
    if (!platform::shell_open(target)) {
        report_refusal("Cannot open " + target + ": xdg-open could not be started.");
        return false;
    }
    return true;
}

} // namespace

int run_unattended(int argc, char** argv, const std::filesystem::path& job_folder,
                   const std::string& program_directory, const Conversion& convert) {
    CommandLineOptions options;
    switch (parse_command_line(argc, argv, options)) {
    case ParseResult::done:
        return exit_done;
    case ParseResult::refused:
        return exit_refused;
    case ParseResult::convert:
        break;
    }
    if (options.files.empty()) {
        report_refusal("No files to convert, cannot continue.");
        return exit_nothing_to_convert;
    }

    int result = exit_done;
    {
        // The job file is this run's own; it goes however the conversion ends.
        std::optional<engine::JobFile> job;
        try {
            job.emplace(options.files, job_folder);
        } catch (const engine::JobFileError& error) {
            report_refusal(error.what());
            return exit_nothing_to_convert;
        }
        // The job file holds the list from here on; the conversion reads it from there. The
        // pages the list and the job's text took go back to the system: the conversion runs
        // on threads of its own, which would not use them again.
        std::vector<std::string>().swap(options.files);
        ::malloc_trim(0);
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        result = convert(make_session_settings(options, job->path(), program_directory, terminal),
                         options.progress_window ? 0 : few_pages);
    }
    if (options.skipped_inputs > 0)
        result = exit_not_all_converted;
    if (options.open_result && !open_result(options))
        result = exit_not_all_converted;
    return result;
}

int run_desktop(int, char**) {
    std::fputs("folionic: the desktop window is not available in this build.\n", stderr);
    return 0;
}

} // namespace cli
