/*
 * Appends stamped lines to a log file and keeps it within a size bound. log_line opens the log,
 * writes one message and closes it again, then repeats the message on standard error if
 * echo_log_lines was called. A write takes the file lock, measures the file, and either appends
 * the line or rewrites the file with the newest old lines that still fit.
 */
#include "converter/engine/log_file.hpp"

#include "platform/atomic_file.hpp"
#include "platform/program_folders.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::string_view cut_message(std::string_view message) {
    if (message.size() <= LogFile::max_message)
        return message;
    // If a two-byte character fills bytes 239 and 240, the cut steps back from 240 to 239 and
    // drops it whole.
    std::size_t end = LogFile::max_message;
    // Step back over UTF-8 continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end;
    return message.substr(0, end);
}

// Holds an exclusive lock on an open file for as long as it lives.
class FileLock {
public:
    // The lock belongs to the open file, so separate opens within one process also exclude each
    // other. The descriptor is borrowed and must outlive this object.
    explicit FileLock(int fd) : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The newest whole lines of `text` that fit into `room` bytes.
std::string_view newest_lines(std::string_view text, std::size_t room) {
    if (text.size() <= room)
        return text;
    std::size_t start = text.size() - room;
    // The text is longer than the room here, so start is at least 1. With "aa\nbb\ncc\n" and room
    // 6 the cut falls on a line start and keeps "bb\ncc\n"; with room 5 it falls inside "bb" and
    // keeps only "cc\n".
    if (text[start - 1] != '\n') {
        const std::size_t end_of_line = text.find('\n', start);
        start = end_of_line == std::string_view::npos ? text.size() : end_of_line + 1;
    }
    return text.substr(start);
}

std::atomic<bool> echo_on{false};
std::string echo_program; // written once, before echo_on

} // namespace

std::string format_log_line(const platform::LocalTime& time, long process_id,
                            std::string_view message) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d [%ld] \t", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                  process_id);
    std::string line = stamp;
    line += cut_message(message);
    line += '\n';
    return line;
}

LogFile::~LogFile() { close(); }

bool LogFile::open(std::string_view name, bool append, long size_limit) {
    close();
    std::string path(name);
    if (!path.empty() && path.front() != '/') {
        const std::string folder = platform::program_folders().state;
        platform::make_private_folder(folder);
        path = folder + path;
    }
    size_limit_ = size_limit;
    // Reading is needed to keep old lines when trimming. Append mode puts each write at the
    // current end, so after a truncation writing resumes at offset 0 without a seek.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ >= 0 && !append) {
        const FileLock lock(fd_);
        if (::ftruncate(fd_, 0) != 0) {
            // A log that cannot be emptied is still appended to.
        }
    }
    return fd_ >= 0;
}

void LogFile::write_message(std::string_view message) {
    if (fd_ < 0)
        return;
    std::string line = format_log_line(platform::local_time_now(), ::getpid(), message);
    // Taken before the size is read, so that no other writer using this lock can change the file
    // between the check and the write.
    const FileLock lock(fd_);
    struct stat status {};
    if (::fstat(fd_, &status) != 0 ||
        status.st_size + static_cast<off_t>(line.size()) <= static_cast<off_t>(size_limit_)) {
        platform::write_all(fd_, line);
        return;
    }
    // The line would take the log beyond its bound: keep the newest lines that leave room for
    // it, and write them and the line at once.
    std::string old(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(fd_, old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    old.resize(got);
    const std::size_t limit = size_limit_ > 0 ? static_cast<std::size_t>(size_limit_) : 0;
    // A line as long as the limit or longer leaves no room, which also keeps the unsigned
    // subtraction from wrapping. With limit 4096 and a 100-byte line, 3996 bytes of old lines may
    // stay.
    const std::size_t room = line.size() < limit ? limit - line.size() : 0;
    std::string kept(newest_lines(old, room));
    kept += line;
    if (::ftruncate(fd_, 0) != 0)
        return;
    platform::write_all(fd_, kept);
}

void LogFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void log_line(std::string_view message) {
    LogFile log;
    // The result can be ignored: write_message does nothing without an open file, and the echo
    // below still happens.
    log.open("logfile", /*append=*/true, log_size_limit);
    log.write_message(message);
    log.close();
    if (echo_on.load(std::memory_order_acquire)) {
        std::string echoed = echo_program + ": ";
        echoed += message;
        echoed += '\n';
        platform::write_all(STDERR_FILENO, echoed);
    }
}

void echo_log_lines(std::string program) {
    echo_program = std::move(program);
    // The release store pairs with the acquire load in log_line, so a thread that sees true also
    // sees the finished program name.
    echo_on.store(true, std::memory_order_release);
}

} // namespace engine
