#pragma once

#include "converter/engine/document_plan.hpp"
#include "converter/engine/frame_list.hpp"
#include "converter/engine/page_pipeline.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class PageRenderer;
class PdfCalls;

// What a document run reports to the one that drives it.
struct DocumentRunHooks {
    std::function<bool()> stop_requested;
    // One line for each page that could not be made and each document that could not be
    // written.
    std::function<void(std::string)> problem;
    // Called after each page that was made, before its bookmark; an exception it throws counts
    // the page as failed.
    std::function<void(const FrameRecord&)> page_done;
    // A line for the log that reports no failure: "<path>: <n> characters could not be drawn."
    // for a metafile page whose text the fonts of the system cannot show in full.
    std::function<void(std::string)> note;
};

// Writes the documents of `plan` through `pdf`, one page per frame by `renderer`, with a
// top-level bookmark per page when `use_bookmarks` ("<file name>" or "<file name> page <n>").
//
// A page that fails stays in its document as far as it was drawn and is reported as
// "Cannot convert <path>: <reason>."; the next page follows. A call that fails outside a page
// abandons the open document and is reported as "Cannot write <document>: <reason>."; the next
// document follows. A document none of whose pages could be drawn is abandoned too ("Nothing
// was written to <document>: none of its pages could be drawn."), so it replaces no older file. A
// stop request is honoured as the mode has it: all_in_one abandons its document at the next page
// and the run counts as interrupted; one_per_file stops before the next page (its unfinished
// document abandoned); one_per_dir before the next document.
//
// Pages are made ahead of the one being written within `limits` (PagePipeline), in page order;
// the documents, the reports and the hooks' calls are the same whatever the limits.
//
// Returns false only when a stop request abandoned the all_in_one document.
bool write_documents(const DocumentPlan& plan, const FrameList& frames,
                     const PageRenderer& renderer, PdfCalls& pdf, bool use_bookmarks,
                     const DocumentRunHooks& hooks, PipelineLimits limits = {});

} // namespace engine
