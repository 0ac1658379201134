/*
 * Replaces files through a temporary sibling and reads whole files into memory. The order of a
 * replacement matters: content, mode and flush are finished on the temporary file before the
 * rename puts it in place, so a reader opening the path finds the old content or the new, not a
 * mixture.
 */
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string temporary_name_for(const std::filesystem::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return file.string() + suffix;
}

} // namespace

bool write_all(int fd, std::string_view content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_file_atomically(const std::filesystem::path& file, std::string_view content,
                           unsigned new_file_mode) {
    if (file.empty())
        return false;
    mode_t mode = static_cast<mode_t>(new_file_mode & 07777);
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return false;
        mode = existing.st_mode & 07777;
    }
    const std::string temporary = temporary_name_for(file);
    // O_EXCL refuses a name already taken, so the unlink below can't hit a file that was there
    // before. Mode 0600 keeps the content private until fchmod sets the final bits.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // The close comes first in the expression so that the descriptor is released even after a
    // failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

bool read_whole_file(const std::filesystem::path& file, std::string& content) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // The size the file has now is read in one piece, into room taken once; whatever it holds
    // beyond that (a file still growing, or one that states no size) follows.
    std::string data;
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(file, size_error);
    if (!size_error && size > 0 && size < data.max_size()) {
        data.resize(static_cast<std::size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(size));
        data.resize(static_cast<std::size_t>(in.gcount()));
        // A file that shrank since its size was taken sets the end and fail bits; they are cleared
        // so the append can go on, while a real read error is kept.
        in.clear(in.rdstate() & std::ios::badbit);
    }
    data.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    // The caller's string is touched only here, so a failure leaves it unchanged.
    content = std::move(data);
    return true;
}

} // namespace platform
