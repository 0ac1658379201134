/*
 * Reads a fixed window of a file through a descriptor that the run owns and closes, turning
 * positions within the run into file offsets and never reading past the window's end.
 */
#include "imaging/file_run.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "imaging/image_error.hpp"

namespace imaging {

FileRun::~FileRun() { ::close(fd_); }

std::int64_t FileRun::read_at(std::uint64_t at, void* out, std::uint64_t count) const noexcept {
    if (at >= length_)
        return 0;
    count = std::min(count, length_ - at);
    auto* to = static_cast<std::uint8_t*>(out);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, to + done, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(offset_ + at + done));
        // An interrupted call is repeated for the same remaining bytes, so it has to be told apart
        // before the general failure test.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::vector<std::uint8_t> FileRun::read() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length_));
    const std::int64_t n = read_at(0, bytes.data(), length_);
    if (n < 0)
        throw ImageError(ImageErrc::unreadable, "the file could not be read");
    // Trims the buffer to what was there: a run of 100 bytes in a file that now ends after 60 of
    // them gives 60 bytes, not 40 trailing zeros.
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

} // namespace imaging
