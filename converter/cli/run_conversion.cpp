#include "converter/cli/program_entry.hpp"
#include "converter/cli/refusal.hpp"
#include "converter/engine/conversion_session.hpp"
#include "converter/engine/log_file.hpp"
#include "converter/engine/terminal_progress_window.hpp"

#include <chrono>

namespace cli {

int run_conversion(const engine::SessionSettings& settings, std::uint32_t progress_min_pages) {
    engine::ConversionSession session(settings,
                                      engine::TerminalProgressWindow::factory(progress_min_pages));

    if (!session.start()) {
        report_refusal("Cannot start the conversion.");
        return exit_not_all_converted;
    }
    // The worker sets done_event on every way out; should its thread end without it all the
    // same, the run ends too instead of waiting for ever.
    while (!session.done_event.wait_for(std::chrono::milliseconds(200))) {
        if (!session.is_running())
            break;
    }
    session.stop();

    // Notes (a metafile's undrawn characters) go to the log; they fail nothing.
    for (const engine::ConversionSession::Report& report : session.reports())
        if (!report.failure)
            engine::log_line(report.line);
    return report_problems(session.problems());
}

int report_problems(const std::vector<std::string>& problems) {
    for (const std::string& line : problems)
        report_refusal(line);
    return problems.empty() ? exit_done : exit_not_all_converted;
}

} // namespace cli
