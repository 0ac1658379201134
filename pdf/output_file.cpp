#include "pdf/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nettle/md5.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "imaging/file_run.hpp"
#include "pdf/status.hpp"
#include "platform/signal_cleanup.hpp"

namespace pdf {

namespace {

constexpr std::size_t buffer_size = 256 * 1024;
// When the document replaces a file, writing back to disk is started for every this many bytes
// written, so that the disk works while the document is still being made and the flush before
// it takes the file's place has little left to wait for.
constexpr std::uint64_t writeback_step = 8u << 20;

// A fresh hidden name beside `target`.
std::filesystem::path temporary_name_for(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

Status status_for_write_error(int error) {
    return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? Status::disk_full
                                                                  : Status::write_failed;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

struct OutputFile::Members {
    int fd = -1;
    std::filesystem::path named_temporary; // empty for an unnamed (O_TMPFILE) file
    int signal_slot = -1;                  // removes `named_temporary` when a signal ends us
    std::vector<std::uint8_t> buffer;
    md5_ctx md5{};
    bool keep_digest = false;
    bool broken = false;
    bool write_back_early = false;  // the target exists: the file is flushed at commit
    std::uint64_t in_file = 0;      // bytes handed to the file, in order
    std::uint64_t written_back = 0; // the first bytes whose writing back was started

    // Starts writing back what was handed to the file since the last start, once that is
    // `writeback_step` bytes. Only a start: the flush before the document takes its place
    // still waits for all of it, and a file system that cannot start it early loses nothing.
    void handed(std::uint64_t bytes) noexcept {
        in_file += bytes;
        if (!write_back_early || in_file - written_back < writeback_step)
            return;
        ::sync_file_range(fd, static_cast<off_t>(written_back),
                          static_cast<off_t>(in_file - written_back), SYNC_FILE_RANGE_WRITE);
        written_back = in_file;
    }
};

OutputFile::OutputFile(std::filesystem::path target, bool keep_digest)
    : m_(std::make_unique<Members>()), target_(std::move(target)) {
    m_->keep_digest = keep_digest;
    if (target_.empty() || !target_.has_filename())
        throw PdfError(Status::cannot_create, "no file name for the document");
    // A link to the target is kept: the document replaces the file the link leads to.
    std::error_code error;
    if (std::filesystem::is_symlink(target_, error)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, error);
        if (!error)
            target_ = resolved;
    }
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw PdfError(Status::cannot_create,
                           "cannot write " + target_.string() + ": it is a folder");
        m_->write_back_early = true;
    }

    const std::filesystem::path folder =
        target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    // An unnamed file needs /proc to be linked into place later.
    if (::access("/proc/self/fd", X_OK) == 0)
        m_->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_->fd < 0) {
        // Not every file system knows O_TMPFILE; a hidden named file is the fallback.
        m_->named_temporary = temporary_name_for(target_);
        m_->signal_slot = platform::remove_on_signal(m_->named_temporary);
        m_->fd = ::open(m_->named_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int open_error = errno;
        if (m_->fd >= 0 && platform::signal_ending())
            ::unlink(m_->named_temporary.c_str());
        if (m_->fd < 0) {
            platform::keep_on_signal(m_->signal_slot);
            m_->signal_slot = -1;
            m_->named_temporary.clear();
        }
        errno = open_error;
    }
    if (m_->fd < 0)
        throw PdfError(Status::cannot_create,
                       "cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    m_->buffer.reserve(buffer_size);
    md5_init(&m_->md5);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::failed() const noexcept { return m_->broken; }

void OutputFile::fail(const char* what, int error) {
    m_->broken = true;
    throw PdfError(status_for_write_error(error),
                   std::string(what) + " " + target_.string() + ": " + std::strerror(error));
}

void OutputFile::write(std::span<const std::uint8_t> data) {
    if (m_->broken || m_->fd < 0)
        throw PdfError(Status::write_failed, "the document file is no longer usable");
    if (m_->keep_digest)
        md5_update(&m_->md5, data.size(), data.data());
    offset_ += data.size();
    if (m_->buffer.size() + data.size() > buffer_size) {
        flush();
        if (data.size() >= buffer_size) {
            int error = 0;
            if (!write_all(m_->fd, data.data(), data.size(), error))
                fail("cannot write", error);
            m_->handed(data.size());
            return;
        }
    }
    m_->buffer.insert(m_->buffer.end(), data.begin(), data.end());
}

std::uint64_t OutputFile::copy_from(const imaging::FileRun& run) {
    if (m_->broken || m_->fd < 0)
        throw PdfError(Status::write_failed, "the document file is no longer usable");
    if (m_->keep_digest)
        return write_read(run, 0);
    flush();
    std::uint64_t done = 0;
    while (done < run.length()) {
        auto from = static_cast<off_t>(run.offset() + done);
        const std::uint64_t left = run.length() - done;
        const ssize_t n = ::copy_file_range(
            run.fd(), &from, m_->fd, nullptr,
            static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 30)), 0);
        if (n > 0) {
            done += static_cast<std::uint64_t>(n);
            offset_ += static_cast<std::uint64_t>(n);
            m_->handed(static_cast<std::uint64_t>(n));
            continue;
        }
        if (n == 0)
            return done; // the file ended first
        if (errno == EINTR)
            continue;
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
            fail("cannot write", errno);
        // Files the kernel cannot copy between (other file systems, special files) and read
        // errors go the ordinary way, which tells them apart.
        break;
    }
    return done == run.length() ? done : done + write_read(run, done);
}

void OutputFile::flush() {
    int error = 0;
    if (!m_->buffer.empty() && !write_all(m_->fd, m_->buffer.data(), m_->buffer.size(), error))
        fail("cannot write", error);
    m_->handed(m_->buffer.size());
    m_->buffer.clear();
}

void OutputFile::overwrite(std::uint64_t at, std::string_view bytes) {
    flush();
    const ssize_t n = ::pwrite(m_->fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n != static_cast<ssize_t>(bytes.size()))
        fail("cannot write", n < 0 ? errno : ENOSPC);
}

std::array<std::uint8_t, 16> OutputFile::digest() const {
    std::array<std::uint8_t, 16> out{};
    if (!m_->keep_digest)
        return out;
    md5_ctx copy = m_->md5;
    md5_digest(&copy, out.size(), out.data());
    return out;
}

void OutputFile::commit() {
    flush();
    // A file that replaces another is on disk before it takes the other's place: a crash of the
    // system after the rename then finds either the old document or the whole new one. A file
    // that replaces nothing has nothing to keep and is left to the system's own writing back.
    struct stat existing {};
    const bool replaces = ::lstat(target_.c_str(), &existing) == 0;
    if (replaces && ::fsync(m_->fd) != 0)
        fail("cannot write", errno);

    // The new file takes over the permission bits of the file it replaces.
    if (replaces && S_ISREG(existing.st_mode))
        ::fchmod(m_->fd, existing.st_mode & 07777);

    std::filesystem::path named = m_->named_temporary;
    if (named.empty()) {
        named = temporary_name_for(target_);
        const std::string proc_path = "/proc/self/fd/" + std::to_string(m_->fd);
        m_->signal_slot = platform::remove_on_signal(named);
        if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            const int link_error = errno;
            platform::keep_on_signal(m_->signal_slot);
            m_->signal_slot = -1;
            fail("cannot create", link_error);
        }
    }
    const int fd = m_->fd;
    m_->fd = -1;
    m_->named_temporary = named; // removed by abandon() from here on if anything fails
    if (::close(fd) != 0)
        fail("cannot write", errno);
    if (::rename(named.c_str(), target_.c_str()) != 0)
        fail("cannot replace", errno);
    platform::keep_on_signal(m_->signal_slot);
    m_->signal_slot = -1;
    m_->named_temporary.clear();
}

void OutputFile::abandon() noexcept {
    if (m_->fd >= 0) {
        ::close(m_->fd);
        m_->fd = -1;
    }
    if (!m_->named_temporary.empty()) {
        // Forgotten first: a signal arriving now finds nothing to remove, and the file goes here.
        platform::keep_on_signal(m_->signal_slot);
        m_->signal_slot = -1;
        ::unlink(m_->named_temporary.c_str());
        m_->named_temporary.clear();
    }
    m_->broken = true;
}

} // namespace pdf
