#pragma once

#include <string>
#include <string_view>

namespace platform {

// Opens a document or folder with the user's preferred program: runs the opener ("xdg-open",
// looked up on PATH) with `target` as its one argument, through posix_spawnp and never through
// a shell, so no text in `target` can become a command. Does not wait for the opener; a
// background thread reaps it. Returns false when the opener could not be started.
bool shell_open(std::string_view target, std::string_view opener = "xdg-open");

} // namespace platform
