/*
 * Answers whether some other process holds a regular file open by walking the numbered directories
 * of /proc and comparing the device and inode behind each descriptor with those of the wanted
 * file. What cannot be read counts as no match, so false means "none found" rather than "certainly
 * free".
 */
#include "converter/ui/file_in_use.hpp"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace {

bool is_process_id(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool file_in_use(const std::string& path) {
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode))
        return false;
    const std::string own = std::to_string(::getpid());

    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (!is_process_id(pid) || pid == own)
            continue;
        // A separate error code for each process: one that has just ended, or whose descriptors
        // are closed to us, is passed over, while an error in the outer code would end the whole
        // walk.
        std::error_code fd_error;
        for (fs::directory_iterator fd(process->path() / "fd", fd_error), fd_end;
             !fd_error && fd != fd_end; fd.increment(fd_error)) {
            // stat follows the descriptor's link to the open file itself, even when that
            // file has been renamed since it was opened.
            struct stat open_file {};
            if (::stat(fd->path().c_str(), &open_file) == 0 && open_file.st_dev == wanted.st_dev &&
                open_file.st_ino == wanted.st_ino)
                return true;
        }
    }
    return false;
}

} // namespace ui
