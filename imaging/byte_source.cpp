/*
 * Serves positioned reads from memory or from a file descriptor, clipped to the source's size, so
 * that reading at the end gives a short count and not an error. The base class builds its exact
 * and read-to-the-end helpers on the virtual size and read_at, so they work for either source. The
 * file source sends large reads straight to the file and answers small ones from a single cached
 * block, which read_at refills on a miss. A shared run gets a duplicate descriptor of its own, so
 * it neither uses that block nor depends on the source's lifetime.
 */
#include "imaging/byte_source.hpp"

#include "imaging/image_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

bool ByteSource::read_exact(std::uint64_t offset, void* out, std::size_t count) noexcept {
    return read_at(offset, out, count) == static_cast<std::ptrdiff_t>(count);
}

std::vector<std::uint8_t> ByteSource::read_rest(std::uint64_t offset, std::uint64_t limit) {
    const std::uint64_t total = size();
    const std::uint64_t count = offset < total ? total - offset : 0;
    // Checked before the vector is allocated, so a file over the limit costs no memory.
    if (count > limit)
        throw ImageError(ImageErrc::too_large, "the file is larger than the decoding limit");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    // A short read counts as a failure too: the count comes from the size taken at opening, and
    // the file may have shrunk since.
    if (read_at(offset, bytes.data(), bytes.size()) != static_cast<std::ptrdiff_t>(bytes.size()))
        throw ImageError(ImageErrc::unreadable, "the file could not be read");
    return bytes;
}

std::shared_ptr<const FileRun> ByteSource::share_run(std::uint64_t, std::uint64_t) const {
    return nullptr;
}

std::ptrdiff_t MemorySource::read_at(std::uint64_t offset, void* out, std::size_t count) noexcept {
    if (offset >= bytes_.size())
        return 0;
    // The test above keeps this subtraction from wrapping around.
    const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    if (n > 0)
        std::memcpy(out, bytes_.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
}

FileSource::FileSource(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw ImageError(ImageErrc::unreadable,
                         std::string("the file could not be opened: ") + std::strerror(errno));
    struct stat info {};
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here first.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw ImageError(ImageErrc::unreadable, "the file is not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::ptrdiff_t FileSource::read_at(std::uint64_t offset, void* out, std::size_t count) noexcept {
    if (offset >= size_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    auto* dst = static_cast<std::uint8_t*>(out);
    // The block must cover the whole request. With a block of 16384 bytes at 0, a read of 8 bytes
    // at 16380 ends at 16388, so it misses and a new block is fetched from 16380 on. Testing the
    // offset first keeps the unsigned subtraction from wrapping.
    const bool in_block = block_length_ > 0 && offset >= block_offset_ &&
                          offset - block_offset_ + count <= block_length_;
    // A large read goes directly into the caller's buffer and leaves the cached block valid.
    if (!in_block && count > small_read)
        return read_file(offset, dst, count);
    if (!in_block) {
        // The first block is small; a file read beyond it is read in full-sized blocks.
        const std::size_t capacity = block_ ? block_size : first_block_size;
        if (block_capacity_ < capacity) {
            block_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            block_capacity_ = capacity;
        }
        // Emptied before reading: if the read fails halfway, the old offset and length would
        // otherwise describe bytes already overwritten.
        block_length_ = 0;
        const std::ptrdiff_t got =
            read_file(offset, block_.get(),
                      static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - offset)));
        if (got < 0)
            return -1;
        block_offset_ = offset;
        block_length_ = static_cast<std::size_t>(got);
    }
    // A file that became shorter since it was opened gives fewer bytes than asked for.
    const std::size_t available =
        std::min<std::size_t>(count, block_offset_ + block_length_ - offset);
    if (available > 0)
        std::memcpy(dst, block_.get() + (offset - block_offset_), available);
    return static_cast<std::ptrdiff_t>(available);
}

std::ptrdiff_t FileSource::read_file(std::uint64_t offset, std::uint8_t* dst,
                                     std::size_t count) noexcept {
    std::size_t done = 0;
    while (done < count) {
        // pread takes its offset as an argument and leaves the descriptor's file position alone,
        // so descriptors duplicated by share_run, which share that position, do not disturb one
        // another.
        const ssize_t n = ::pread(fd_, dst + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file before `count` bytes: the loop stops and the shorter count is returned,
        // whereas an error discards what was read so far.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::shared_ptr<const FileRun> FileSource::share_run(std::uint64_t offset,
                                                     std::uint64_t length) const {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_shared<const FileRun>(fd, offset, length);
}

} // namespace imaging
