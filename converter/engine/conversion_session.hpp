#pragma once

#include "converter/engine/frame_list.hpp"
#include "converter/engine/options_server_source.hpp"
#include "converter/engine/progress_counter.hpp"
#include "converter/engine/progress_window_controller.hpp"
#include "converter/engine/session_settings.hpp"
#include "converter/engine/worker_thread.hpp"
#include "platform/events.hpp"
#include "platform/messages.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One conversion job. A front end writes the job file, fills the session's settings (with the
// job file's path and its own window, none when unattended) and calls `start`. The worker
// then reads the job, surveys the images (frame_survey), reads the option profile from the
// options source, sets up the PDF component, plans the documents of the chosen mode
// (document_plan) and writes them (document_run), each page made by a PageRenderer. At its
// end it closes the progress window, posts UM_CONVERSION_FINISHED to the front end's window
// (unless the user dismissed the progress window) and sets `done_event`.
//
// Whatever fails, the worker ends in order: what was created is released, the progress window
// is closed and `done_event` is set. A document is only ever put in place complete.
class ConversionSession final : public WorkerThread, public CancelSink {
public:
    // Results of the worker.
    static constexpr std::uint32_t result_normal = 0;
    static constexpr std::uint32_t result_no_options_server = 3;

    // `progress_window_factory` makes the progress window when the settings ask for one;
    // without a factory no window is shown. `options_source` opens the option profiles on the
    // worker; a null source ends the run with result_no_options_server.
    explicit ConversionSession(SessionSettings settings,
                               ProgressWindowFactory progress_window_factory = {},
                               OptionsSourceFactory options_source = open_options_server);
    ~ConversionSession() override;

    const SessionSettings& settings() const noexcept { return settings_; }

    const std::string progress_caption = "Converting to PDF format";
    const std::string progress_text = "Processing file(s)";

    // Set when the worker has finished.
    platform::AutoResetEvent done_event;

    void on_progress_cancel() override;

    // One line for the log: a failure, or a note that reports none.
    struct Report {
        std::string line;
        bool failure = true;
    };

    // After `done_event`: the pages the survey found, and one line for every input or
    // document that could not be converted ("Cannot convert <path>: <reason>.", "Cannot write
    // <path>: <reason>.", and the failures that ended the run early). Empty when everything
    // was written.
    const FrameList& frames() const noexcept { return frames_; }
    std::vector<std::string> problems() const;
    // The problems and the notes ("<path>: 3 characters could not be drawn."), in the order
    // they arose.
    std::vector<Report> reports() const;
    bool progress_dismissed() const noexcept { return progress_dismissed_.load(); }
    // The percentages handed to the progress window, in order.
    const std::vector<std::uint32_t>& percentages_sent() const noexcept { return sent_; }

protected:
    std::uint32_t run() override;

private:
    // Sets the PDF component up for the profile `options` and writes the documents. Returns
    // false when a stop request abandoned the single document.
    bool write(const ConversionOptions& options);
    void open_progress_window();
    void close_progress_window();
    void page_done(const FrameRecord& frame);
    void note_problem(std::string line);
    void note(std::string line);
    void finish(bool post_finished);

    const SessionSettings settings_;
    const ProgressWindowFactory progress_window_factory_;
    const OptionsSourceFactory options_source_;
    std::atomic<bool> progress_dismissed_{false};

    platform::AutoResetEvent started_event_;
    platform::AutoResetEvent closed_event_;
    platform::AutoResetEvent visible_event_;
    std::unique_ptr<ProgressWindowController> progress_;

    std::optional<ProgressCounter> counter_;
    std::vector<std::uint32_t> sent_;
    FrameList frames_;

    mutable std::mutex reports_lock_;
    std::vector<Report> reports_;
};

} // namespace engine
