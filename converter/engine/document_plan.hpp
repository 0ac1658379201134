#pragma once

#include "converter/engine/frame_list.hpp"
#include "converter/engine/session_settings.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// One document to write: its file name and its pages, as indices into the surveyed frames, in
// page order.
struct PlannedDocument {
    std::string file_name;
    std::vector<std::size_t> frames;
};

// Which frames go into which document, for one of the three output modes.
//   all_in_one:   one document with every frame, named after the output (with the prefix
//                 before its file name); none when there are no frames.
//   one_per_file: one document per run of frames from the same file, named
//                 <output>/<prefix><file name>.pdf.
//   one_per_dir:  one document per folder, in the order the folders first appear, holding
//                 that folder's frames in survey order and named after the folder.
struct DocumentPlan {
    OutputMode mode = OutputMode::all_in_one;
    std::vector<PlannedDocument> documents;
};

// The plan for `frames` under `settings`. `output_folder` is the output as the folder
// modes name their documents after it (what prepare_output_folder gave); the single document
// is named from settings.output. Touches no file.
DocumentPlan plan_documents(const FrameList& frames, const SessionSettings& settings,
                            const std::string& output_folder);

// Makes the folder the documents of `settings` go into, as far as it does not exist, and
// returns the output folder the plan names them after (empty for all_in_one). `have_frames`
// false makes no folder for the single document, which is then not written.
std::string prepare_output(const SessionSettings& settings, bool have_frames);

} // namespace engine
