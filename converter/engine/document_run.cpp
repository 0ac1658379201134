#include "converter/engine/document_run.hpp"

#include "converter/engine/failure_reason.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "platform/paths.hpp"

namespace engine {

namespace {

std::string bookmark_title(const FrameRecord& frame) {
    const platform::PathParts parts = platform::split_path(frame.path);
    const std::string name = parts.name + parts.extension;
    return frame.multipage ? name + " page " + std::to_string(frame.frame_index + 1) : name;
}

// The frames of every document, in the order their pages are made.
std::vector<FrameRecord> pages_in_order(const DocumentPlan& plan,
                                        const std::vector<FrameRecord>& frames) {
    std::vector<FrameRecord> pages;
    for (const PlannedDocument& document : plan.documents)
        for (const std::size_t frame : document.frames)
            pages.push_back(frames[frame]);
    return pages;
}

class DocumentRun {
public:
    DocumentRun(const DocumentPlan& plan, const std::vector<FrameRecord>& frames,
                const PageRenderer& renderer, PdfCalls& pdf, bool use_bookmarks,
                const DocumentRunHooks& hooks, PipelineLimits limits)
        : plan_(plan), frames_(frames), pdf_(pdf), use_bookmarks_(use_bookmarks), hooks_(hooks),
          pipeline_(renderer, pages_in_order(plan, frames), limits) {}

    bool run() {
        std::size_t first_page = 0; // the position of the document's first page
        for (std::size_t d = 0; d < plan_.documents.size(); ++d) {
            if (hooks_.stop_requested())
                break;
            const PlannedDocument& document = plan_.documents[d];
            first_page_ = first_page;
            first_page += document.frames.size();
            // A document that cannot be written is reported; the next one follows.
            try {
                if (!write(document))
                    return plan_.mode != OutputMode::all_in_one;
            } catch (const std::exception& error) {
                pdf_.abort_quietly();
                hooks_.problem(failure_line("Cannot write " + document.file_name,
                                            without_subject(reason_of(error), document.file_name)));
            }
        }
        return true;
    }

private:
    // Writes one document; false when a stop request abandoned it.
    bool write(const PlannedDocument& document) {
        std::size_t drawn = 0;
        for (std::size_t k = 0; k < document.frames.size(); ++k) {
            const FrameRecord& frame = frames_[document.frames[k]];
            if (plan_.mode == OutputMode::one_per_file && hooks_.stop_requested()) {
                if (k > 0)
                    pdf_.Abort();
                return false;
            }
            if (k == 0) {
                pdf_.SetFileName(document.file_name);
                pdf_.SetResolutionXY(frame.dpi_x, frame.dpi_y);
                pdf_.BeginDoc();
            } else {
                pdf_.SetResolutionXY(frame.dpi_x, frame.dpi_y);
                pdf_.NewPage();
            }
            if (page(frame, first_page_ + k))
                ++drawn;
            if (plan_.mode == OutputMode::all_in_one && hooks_.stop_requested()) {
                pdf_.Abort();
                return false;
            }
        }
        if (drawn == 0) {
            // Not one page could be drawn: the document would only replace an older file.
            pdf_.Abort();
            hooks_.problem("Nothing was written to " + document.file_name +
                           ": none of its pages could be drawn.");
        } else {
            pdf_.EndDoc();
        }
        return true;
    }

    // True when the page was drawn.
    bool page(const FrameRecord& frame, std::size_t position) {
        try {
            PageRenderer::size_page(frame, pdf_);
            const std::size_t undrawn = PageRenderer::draw(pipeline_.take(position), pdf_);
            if (undrawn > 0 && hooks_.note)
                hooks_.note(frame.path + ": " + std::to_string(undrawn) +
                            (undrawn == 1 ? " character" : " characters") + " could not be drawn.");
            if (hooks_.page_done)
                hooks_.page_done(frame);
            if (use_bookmarks_) {
                const int page_count = pdf_.GetPageCount();
                const int destination = pdf_.CreateDestination(page_count - 1, 0);
                pdf_.AddBookmark(-1, bookmark_title(frame), destination, 1);
            }
            return true;
        } catch (const std::exception& error) {
            // The page stays in the document as far as it was drawn; the next one follows.
            hooks_.problem(failure_line("Cannot convert " + frame.path, reason_of(error)));
            return false;
        }
    }

    const DocumentPlan& plan_;
    const std::vector<FrameRecord>& frames_;
    PdfCalls& pdf_;
    const bool use_bookmarks_;
    const DocumentRunHooks& hooks_;
    std::size_t first_page_ = 0;
    PagePipeline pipeline_; // last: its workers stop before the rest goes
};

} // namespace

bool write_documents(const DocumentPlan& plan, const std::vector<FrameRecord>& frames,
                     const PageRenderer& renderer, PdfCalls& pdf, bool use_bookmarks,
                     const DocumentRunHooks& hooks, PipelineLimits limits) {
    return DocumentRun(plan, frames, renderer, pdf, use_bookmarks, hooks, limits).run();
}

} // namespace engine
