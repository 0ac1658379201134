/*
 * Splits path text and asks the file system about paths with direct POSIX calls. Splitting looks
 * at the text alone, while the existence checks go through stat and so follow links. The program's
 * folder is its full path cut after the last slash.
 */
#include "platform/paths.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

PathParts split_path(std::string_view path) {
    PathParts parts;
    const auto slash = path.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    parts.directory = std::string(path.substr(0, name_start));
    const std::string_view last = path.substr(name_start);
    // Searching the last component alone keeps dots in folder names out: "/a.b/c" has no
    // extension, "/a/x.tar.gz" gives "x.tar" and ".gz", and "/a/.rc" gives an empty name and
    // ".rc".
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = std::string(last);
    } else {
        parts.name = std::string(last.substr(0, dot));
        parts.extension = std::string(last.substr(dot));
    }
    return parts;
}

bool directory_exists(std::string_view path) {
    if (path.empty() || path.back() == '/')
        return false;
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool path_exists(std::string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(std::string(path).c_str(), &info) == 0;
}

void create_directories(std::string_view path) {
    if (path.size() < 2)
        return;
    // Starting at 1 passes over a root slash: "/a/b/c" makes "/a", then "/a/b", parents first as
    // mkdir needs.
    std::size_t pos = 1;
    while (pos < path.size()) {
        const auto slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            break;
        const std::string prefix(path.substr(0, slash));
        if (!prefix.empty())
            ::mkdir(prefix.c_str(), 0777);
        pos = slash + 1;
    }
}

std::string program_path() {
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete and is read again with twice the room.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string program_directory() {
    const std::string path = program_path();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace platform
