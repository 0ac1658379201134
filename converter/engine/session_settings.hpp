#pragma once

#include "platform/messages.hpp"

#include <string>

namespace engine {

// How the pages of a session are divided into documents.
enum class OutputMode {
    all_in_one = 0,   // every page in one document
    one_per_file = 1, // one document per image file
    one_per_dir = 2,  // one document per folder
};

// Everything a front end decides for one conversion session. The front end fills it and hands
// it to the session whole; the session never changes it.
struct SessionSettings {
    // The job file the front end has written.
    std::string job_path;
    // Receives UM_CONVERSION_FINISHED and owns the progress window; none when unattended.
    platform::WindowHandle front_end_window = platform::no_window;
    // Made current by the worker before it opens any input; empty leaves it unchanged.
    std::string working_directory;
    OutputMode mode = OutputMode::all_in_one;
    // The target document (all in one) or folder (the other modes).
    std::string output;
    bool use_prefix = false;
    std::string prefix;
    std::string profile_name; // empty: the first profile
    bool show_progress = false;
    bool use_bookmarks = false;
    // Threads that make pages ahead of the one being written; 1 makes one page at a time, 0
    // leaves it to the environment (FOLIONIC_THREADS) and the number of cores.
    unsigned page_threads = 0;
};

} // namespace engine
