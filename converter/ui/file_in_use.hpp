#pragma once

#include <string>

namespace ui {

// True when another process holds the file at `path` open: some descriptor under
// /proc/<pid>/fd of a process other than this one refers to the same file (same device and
// inode). Linux has no exclusive sharing mode to ask with, so this is how a program such as a
// viewer that keeps the document open is found. Processes whose descriptors we may not read
// (another user's) are not seen. A path that does not exist, or is no regular file, is not in
// use.
bool file_in_use(const std::string& path);

} // namespace ui
