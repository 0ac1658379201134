#pragma once

#include "converter/engine/frame_record.hpp"
#include "converter/engine/job_file.hpp"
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

namespace pdf {
class PdfDocument;
}

namespace engine {

class PdfCalls;

// One conversion job. A front end writes the job file, fills the session's settings (with the
// job file's path and its own window, none when unattended) and calls `start`. The worker
// then reads the job, surveys the images, selects the option profile from the options server,
// sets up the PDF component and writes the documents of the chosen mode. At its end it closes
// the progress window, posts UM_CONVERSION_FINISHED to the front end's window (unless the
// user dismissed the progress window) and sets `done_event`.
//
// Whatever fails, the worker ends in order: what was created is released, the progress window
// is closed and `done_event` is set. A document is only ever put in place complete.
class ConversionSession final : public WorkerThread, public CancelSink {
public:
    // Results of the worker.
    static constexpr std::uint32_t result_normal = 0;
    static constexpr std::uint32_t result_no_options_server = 3;

    // `progress_window_factory` makes the progress window when the settings ask for one;
    // without a factory no window is shown.
    explicit ConversionSession(SessionSettings settings,
                               ProgressWindowFactory progress_window_factory = {});
    ~ConversionSession() override;

    const SessionSettings& settings() const noexcept { return settings_; }

    const std::string progress_caption = "Converting to PDF format";
    const std::string progress_text = "Processing file(s)";

    // Set when the worker has finished.
    platform::AutoResetEvent done_event;

    void on_progress_cancel() override;

    // After `done_event`: the pages the survey found, and one line for every input or
    // document that could not be converted ("Cannot convert <path>.", "Cannot write <path>.",
    // and the failures that ended the run early). Empty when everything was written.
    const std::vector<FrameRecord>& frames() const noexcept { return frames_; }
    std::vector<std::string> problems() const;
    bool progress_dismissed() const noexcept { return progress_dismissed_.load(); }
    // The percentages handed to the progress window, in order.
    const std::vector<std::uint32_t>& percentages_sent() const noexcept { return sent_; }

protected:
    std::uint32_t run() override;

private:
    void survey_images();
    void survey_metafile(const std::string& path);
    void survey_raster(const std::string& path);
    // Returns false when the page could not be drawn.
    bool render_page(PdfCalls& pdf);
    // Returns false when a stop request abandoned the document of mode 0.
    bool run_mode(PdfCalls& pdf);
    bool write_all_in_one(PdfCalls& pdf);
    void write_one_per_file(PdfCalls& pdf);
    void write_one_per_dir(PdfCalls& pdf);
    // Writes the frames `pages` as the document `name`; false when a stop request abandoned
    // it. A document none of whose pages could be drawn is abandoned and reported.
    bool write_document(PdfCalls& pdf, const std::string& name,
                        const std::vector<std::size_t>& pages);
    // The same, reporting a document that cannot be written instead of ending the run.
    void write_document_reporting(PdfCalls& pdf, const std::string& name,
                                  const std::vector<std::size_t>& pages);
    void open_progress_window();
    void close_progress_window();
    void note_problem(std::string line);
    void finish(bool post_finished);

    const SessionSettings settings_;
    const ProgressWindowFactory progress_window_factory_;
    std::atomic<bool> progress_dismissed_{false};

    platform::AutoResetEvent started_event_;
    platform::AutoResetEvent closed_event_;
    platform::AutoResetEvent visible_event_;
    std::unique_ptr<ProgressWindowController> progress_;

    int color_compression_ = 0;
    int bw_compression_ = 4;
    FrameRecord current_frame_;
    double total_pixels_ = 0.0;
    std::optional<ProgressCounter> counter_;
    std::vector<std::uint32_t> sent_;
    std::vector<FrameRecord> frames_;
    std::optional<JobDescription> job_;
    std::string open_document_;

    mutable std::mutex problems_lock_;
    std::vector<std::string> problems_;
};

} // namespace engine
