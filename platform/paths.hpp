#pragma once

#include <string>
#include <string_view>

namespace platform {

// A path split as the classic splitter does it, with "/" as the separator: the drive is always
// empty on this system; the directory runs up to and including the last "/"; the name is the
// last component without its extension; the extension starts at the last dot of the last
// component (dot included). Joining the four parts gives the path back. No part is ever cut.
struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

PathParts split_path(std::string_view path);

// True when `path` names an existing directory. A path that ends with "/" never matches
// (as a find on "dir\" never matches on the classic system).
bool directory_exists(std::string_view path);

// True when anything (file, directory, other) exists at `path`, following links.
bool path_exists(std::string_view path);

// Creates every directory along `path`: for each "/" after the first character, the text
// before it is created as a directory unless it is empty; failures are ignored. The last
// component is created only when the path ends with "/".
void create_directories(std::string_view path);

// The running program's full path (/proc/self/exe) and its folder with a trailing "/".
std::string program_path();
std::string program_directory();

} // namespace platform
