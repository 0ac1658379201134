#include "converter/engine/conversion_session.hpp"

#include "converter/engine/document_plan.hpp"
#include "converter/engine/document_run.hpp"
#include "converter/engine/frame_survey.hpp"
#include "converter/engine/job_file.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "platform/com/apartment.hpp"
#include "tallowray/registration_hint.hpp"

#include <chrono>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace engine {

using namespace std::chrono_literals;

ConversionSession::ConversionSession(SessionSettings settings,
                                     ProgressWindowFactory progress_window_factory,
                                     OptionsSourceFactory options_source)
    : settings_(std::move(settings)), progress_window_factory_(std::move(progress_window_factory)),
      options_source_(std::move(options_source)) {}

ConversionSession::~ConversionSession() { stop(); }

void ConversionSession::on_progress_cancel() { progress_dismissed_.store(true); }

std::vector<std::string> ConversionSession::problems() const {
    std::lock_guard guard(reports_lock_);
    std::vector<std::string> lines;
    for (const Report& report : reports_)
        if (report.failure)
            lines.push_back(report.line);
    return lines;
}

std::vector<ConversionSession::Report> ConversionSession::reports() const {
    std::lock_guard guard(reports_lock_);
    return reports_;
}

void ConversionSession::note_problem(std::string line) {
    std::lock_guard guard(reports_lock_);
    reports_.push_back({std::move(line), /*failure=*/true});
}

void ConversionSession::note(std::string line) {
    std::lock_guard guard(reports_lock_);
    reports_.push_back({std::move(line), /*failure=*/false});
}

void ConversionSession::open_progress_window() {
    progress_ = std::make_unique<ProgressWindowController>(
        settings_.front_end_window, progress_caption, progress_text, started_event_, closed_event_,
        progress_window_factory_);
    progress_->set_cancel_sink(*this);
    progress_->set_visible_event(visible_event_);
    if (!progress_->start()) {
        progress_.reset();
        return;
    }
    started_event_.wait();
    progress_->show();
    visible_event_.wait();
}

void ConversionSession::close_progress_window() {
    if (!progress_)
        return;
    progress_->close();
    closed_event_.wait();
    while (progress_->is_running())
        std::this_thread::sleep_for(100ms);
    progress_.reset();
}

void ConversionSession::finish(bool post_finished) {
    close_progress_window();
    if (post_finished && !progress_dismissed_.load() &&
        settings_.front_end_window != platform::no_window) {
        // The front end's window takes the message as soon as it can; a window that no
        // longer exists never will, and then there is nobody left to tell.
        while (
            !platform::post_message(settings_.front_end_window, um_conversion_finished(), 0, 0)) {
            if (stop_requested())
                break;
            std::this_thread::sleep_for(10ms);
        }
    }
    done_event.set();
}

std::uint32_t ConversionSession::run() {
    std::uint32_t result = result_normal;
    try {
        if (settings_.show_progress)
            open_progress_window();

        // The list of files is needed only until the survey has made a record of each frame.
        PathList files;
        if (std::optional<JobDescription> job = read_job_file(settings_.job_path)) {
            files = std::move(job->files);
        } else {
            note_problem("Cannot read the job file " + settings_.job_path + ".");
            finish(/*post_finished=*/true);
            return result;
        }

        com::Apartment apartment;
        if (!settings_.working_directory.empty() &&
            ::chdir(settings_.working_directory.c_str()) != 0)
            note_problem("Cannot change to the folder " + settings_.working_directory + ".");

        if (!stop_requested()) {
            FrameSurvey survey = survey_frames(
                std::move(files), [this] { return stop_requested(); },
                [this](std::string line) { note_problem(std::move(line)); });
            frames_ = std::move(survey.frames);
            frames_.shrink_to_fit(); // the records are kept until the last page
            // The lists of files a long job went through on its way here (the front end's, the
            // job file's text and entries) are gone; their pages go back to the system, as the
            // threads that make the document would not use all of them again.
            ::malloc_trim(0);
            if (survey.completed)
                counter_.emplace(survey.total_pixels, frames_.size());
        }

        // The source (and with it the store it writes back) is released after the documents.
        const std::unique_ptr<OptionsSource> source = options_source_ ? options_source_() : nullptr;
        if (!source) {
            note_problem(tallowray::cannot_create_message());
            finish(/*post_finished=*/false);
            return result_no_options_server;
        }
        const bool completed = write(source->read_profile(settings_.profile_name));
        finish(/*post_finished=*/completed);
    } catch (const UnknownProfile& error) {
        note_problem(error.what());
        finish(/*post_finished=*/true);
    } catch (const std::exception& error) {
        note_problem(std::string("The conversion stopped: ") + error.what());
        finish(/*post_finished=*/true);
    } catch (...) {
        note_problem("The conversion stopped.");
        finish(/*post_finished=*/true);
    }
    return result;
}

bool ConversionSession::write(const ConversionOptions& options) {
    std::unique_ptr<pdf::PdfDocument> document = pdf::create_pdf_document();
    if (!document) {
        note_problem("Cannot create the PDF component.");
        return true;
    }
    PdfCalls pdf(std::move(document));
    pdf.SetOptionA(1);
    pdf.SetOptionB(0);
    pdf.SetOptionC(0);
    pdf.SetPageMode(options.page_mode);
    pdf.SetPageLayout(options.page_layout);
    pdf.SetCompression(options.compression);
    pdf.SetVersion(options.version);
    pdf.SetTitle(options.title);
    pdf.SetAuthor(options.author);
    pdf.SetSubject(options.subject);
    pdf.SetKeywords(options.keywords);
    if (options.protection) {
        pdf.SetEncryption(1);
        pdf.SetAllowCopy(options.allow_copy);
        pdf.SetAllowPrinting(options.allow_printing);
        pdf.SetAllowModifyAnnotations(options.allow_modify_annotations);
        pdf.SetAllowModifyStructure(options.allow_modify_structure);
        if (!options.user_password.empty() || !options.owner_password.empty()) {
            pdf.SetKeyLength(options.key_length);
            if (!options.user_password.empty())
                pdf.SetUserPassword(options.user_password);
            if (!options.owner_password.empty())
                pdf.SetOwnerPassword(options.owner_password);
        }
    }

    const std::string output_folder = prepare_output(settings_, !frames_.empty());
    const DocumentPlan plan = plan_documents(frames_, settings_, output_folder);
    const PageRenderer renderer(ImageCodes{options.color_compression, options.bw_compression});
    DocumentRunHooks hooks;
    hooks.stop_requested = [this] { return stop_requested(); };
    hooks.problem = [this](std::string line) { note_problem(std::move(line)); };
    hooks.page_done = [this](const FrameRecord& frame) { page_done(frame); };
    hooks.note = [this](std::string line) { note(std::move(line)); };
    return write_documents(plan, frames_, renderer, pdf, settings_.use_bookmarks, hooks,
                           pipeline_limits(settings_.page_threads));
}

void ConversionSession::page_done(const FrameRecord& frame) {
    if (!counter_)
        return;
    const std::optional<std::uint32_t> percent = counter_->advance(frame.pixel_count());
    if (settings_.show_progress && progress_ && percent) {
        sent_.push_back(*percent);
        progress_->set_percent(*percent, {static_cast<std::uint32_t>(counter_->done_frames()),
                                          static_cast<std::uint32_t>(counter_->total_frames())});
    }
}

} // namespace engine
