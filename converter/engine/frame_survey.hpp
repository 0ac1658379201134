#pragma once

#include "converter/engine/frame_list.hpp"
#include "converter/engine/path_list.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {

// The pages a job will make: one record per metafile and per frame of a raster file.
struct FrameSurvey {
    FrameList frames;
    double total_pixels = 0.0;
    // False when a stop request ended the survey before the last file.
    bool completed = false;
};

// Reads the header of every file in `files`, in order, without decoding pixels. A file (or a
// frame of one) that cannot become a page is left out and reported through `problem` as
// "Cannot convert <path>: <reason>." ("<path> page <n>" for a frame). `stop_requested` is
// asked after every file and frame. `files` moved in is let go as soon as the survey ends.
FrameSurvey survey_frames(PathList files, const std::function<bool()>& stop_requested,
                          const std::function<void(std::string)>& problem);

} // namespace engine
