#include "converter/engine/document_run.hpp"

#include "converter/engine/failure_reason.hpp"
#include "converter/engine/page_renderer.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "platform/paths.hpp"

#include <algorithm>

namespace engine {

namespace {

std::string bookmark_title(const FrameRecord& frame) {
    const platform::PathParts parts = platform::split_path(frame.path);
    const std::string name = parts.name + parts.extension;
    return frame.multipage ? name + " page " + std::to_string(frame.frame_index + 1) : name;
}

// Where each document's pages begin among the pages of the run, in the order they are made.
std::vector<std::size_t> first_pages(const DocumentPlan& plan) {
    std::vector<std::size_t> firsts;
    firsts.reserve(plan.documents.size());
    std::size_t first = 0;
    for (const PlannedDocument& document : plan.documents) {
        firsts.push_back(first);
        first += document.frames.size();
    }
    return firsts;
}

class DocumentRun {
public:
    DocumentRun(const DocumentPlan& plan, const FrameList& frames, const PageRenderer& renderer,
                PdfCalls& pdf, bool use_bookmarks, const DocumentRunHooks& hooks,
                PipelineLimits limits)
        : plan_(plan), frames_(frames), pdf_(pdf), use_bookmarks_(use_bookmarks), hooks_(hooks),
          first_pages_(first_pages(plan)),
          pipeline_(
              renderer, [this](std::size_t position) { return at(position); }, page_count(),
              limits) {}

    bool run() {
        for (std::size_t d = 0; d < plan_.documents.size(); ++d) {
            if (hooks_.stop_requested())
                break;
            const PlannedDocument& document = plan_.documents[d];
            first_page_ = first_pages_[d];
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
    std::size_t page_count() const {
        return plan_.documents.empty() ? 0
                                       : first_pages_.back() + plan_.documents.back().frames.size();
    }

    // The frame of the page at `position` among the pages of the run.
    FrameRecord at(std::size_t position) const {
        const auto after = std::upper_bound(first_pages_.begin(), first_pages_.end(), position);
        const auto d = static_cast<std::size_t>(after - first_pages_.begin()) - 1;
        return frames_[plan_.documents[d].frames[position - first_pages_[d]]];
    }

    // Writes one document; false when a stop request abandoned it.
    bool write(const PlannedDocument& document) {
        std::size_t drawn = 0;
        for (std::size_t k = 0; k < document.frames.size(); ++k) {
            const FrameRecord frame = frames_[document.frames[k]];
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
    const FrameList& frames_;
    PdfCalls& pdf_;
    const bool use_bookmarks_;
    const DocumentRunHooks& hooks_;
    const std::vector<std::size_t> first_pages_;
    std::size_t first_page_ = 0; // the position of the open document's first page
    PagePipeline pipeline_;      // last: its workers stop before the rest goes
};

} // namespace

bool write_documents(const DocumentPlan& plan, const FrameList& frames,
                     const PageRenderer& renderer, PdfCalls& pdf, bool use_bookmarks,
                     const DocumentRunHooks& hooks, PipelineLimits limits) {
    return DocumentRun(plan, frames, renderer, pdf, use_bookmarks, hooks, limits).run();
}

} // namespace engine
