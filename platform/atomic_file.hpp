#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Replaces `file` with `content` atomically: the bytes go to a temporary file in the same
// folder, which is flushed and renamed over the target. On any failure the temporary file is
// removed, the old file stays as it was, and the result is false. An existing file's
// permission bits are kept; a new file gets `new_file_mode` whatever the umask.
bool write_file_atomically(const std::filesystem::path& file, std::string_view content,
                           unsigned new_file_mode = 0644);

// Writes all of `content` to `fd`, going on after interrupted and partial writes. Returns
// false when a write fails.
bool write_all(int fd, std::string_view content);

// Reads a whole file. Returns false when it cannot be opened or read.
bool read_whole_file(const std::filesystem::path& file, std::string& content);

} // namespace platform
