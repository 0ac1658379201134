#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// A run of bytes in a file held open: coded data that a writer copies file to file where
// nothing needs to see it, instead of holding it in memory. The file is closed with the run.
class FileRun {
public:
    // Takes over `fd`, open for reading.
    FileRun(int fd, std::uint64_t offset, std::uint64_t length) noexcept
        : fd_(fd), offset_(offset), length_(length) {}
    ~FileRun();
    FileRun(const FileRun&) = delete;
    FileRun& operator=(const FileRun&) = delete;

    int fd() const noexcept { return fd_; }
    std::uint64_t offset() const noexcept { return offset_; }
    std::uint64_t length() const noexcept { return length_; }

    // Reads up to `count` bytes at `at` (from the run's start) into `out`: the number read,
    // fewer when the file ends first (it shrank after it was read), -1 when reading fails.
    std::int64_t read_at(std::uint64_t at, void* out, std::uint64_t count) const noexcept;

    // The whole run; fewer bytes when the file ends first. Throws ImageError (unreadable)
    // when reading fails.
    std::vector<std::uint8_t> read() const;

private:
    int fd_;
    std::uint64_t offset_;
    std::uint64_t length_;
};

} // namespace imaging
