#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/file_run.hpp"

namespace imaging {

// Random-access bytes a decoder reads from: a file on disk or a buffer in memory. Decoders
// read only what they need, so a header probe of a large file touches a few kilobytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const noexcept = 0;

    // Copies up to `count` bytes starting at `offset` into `out`. Returns the number copied
    // (fewer at the end of the data), or -1 when the underlying file cannot be read.
    virtual std::ptrdiff_t read_at(std::uint64_t offset, void* out, std::size_t count) noexcept = 0;

    // Reads exactly `count` bytes at `offset`; false when the data ends first or fails.
    bool read_exact(std::uint64_t offset, void* out, std::size_t count) noexcept;

    // All bytes from `offset` to the end. Throws ImageError (unreadable) when reading fails
    // and (too_large) when there are more than `limit` bytes.
    std::vector<std::uint8_t> read_rest(std::uint64_t offset, std::uint64_t limit);

    // `length` bytes from `offset` as a run of the underlying file that stays readable after
    // the source is gone; null when the source is not a file or the file cannot be shared.
    virtual std::shared_ptr<const FileRun> share_run(std::uint64_t offset,
                                                     std::uint64_t length) const;
};

// A view of bytes owned by the caller, who keeps them alive while the source is used.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    std::uint64_t size() const noexcept override { return bytes_.size(); }
    std::ptrdiff_t read_at(std::uint64_t offset, void* out, std::size_t count) noexcept override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened read-only; closed by the destructor. The size is taken once at opening.
// Decoders read headers and directories a few bytes at a time: a small read fetches a block
// from its offset on, and later reads inside that block are served from it. One thread reads
// a source at a time.
class FileSource final : public ByteSource {
public:
    // Throws ImageError (unreadable) when the file cannot be opened or is not a regular file.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const noexcept override { return size_; }
    std::ptrdiff_t read_at(std::uint64_t offset, void* out, std::size_t count) noexcept override;
    std::shared_ptr<const FileRun> share_run(std::uint64_t offset,
                                             std::uint64_t length) const override;

    // Reads of at most this many bytes fetch a block: `first_block_size` bytes the first time
    // (a file's headers mostly fit in that), `block_size` bytes from then on.
    static constexpr std::size_t small_read = 4096;
    static constexpr std::size_t first_block_size = 16 * 1024;
    static constexpr std::size_t block_size = 64 * 1024;

private:
    std::ptrdiff_t read_file(std::uint64_t offset, std::uint8_t* out, std::size_t count) noexcept;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> block_; // allocated by the first small read
    std::size_t block_capacity_ = 0;
    std::uint64_t block_offset_ = 0;
    std::size_t block_length_ = 0;
};

} // namespace imaging
