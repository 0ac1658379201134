#pragma once

#include "platform/messages.hpp"

#include <string>

namespace intake {

// What a front end hands to the conversion engine to start one conversion session: the job
// file it has written and the fields it sets on the session before `start`.
struct SessionRequest {
    std::string job_path;
    platform::WindowHandle front_end_window = platform::no_window;
    // Made current by the worker before it opens any input; empty leaves it unchanged.
    std::string working_directory;
    int mode = 0; // 0 all in one, 1 one per file, 2 one per directory
    std::string output;
    bool use_prefix = false;
    std::string prefix;
    std::string profile_name; // empty: the first profile
    bool show_progress = false;
    bool use_bookmarks = false;
};

} // namespace intake
