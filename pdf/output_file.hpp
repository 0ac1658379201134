#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "pdf/pipeline.hpp"

namespace pdf {

// The file a document is written to: a temporary file in the target's folder that replaces
// the target only on commit. It is the last stage of every filter chain: it buffers, counts
// the bytes written (the cross-reference offsets) and, when asked, keeps an MD5 of them.
//
// Where the system allows, the temporary file has no name until commit (O_TMPFILE), so a
// crash leaves nothing behind; elsewhere it is a hidden name beside the target that abandon()
// and the destructor remove, and so does SIGINT, SIGTERM, SIGHUP or SIGQUIT when it ends the
// process (platform/signal_cleanup.hpp), as the unnamed file's name between link and rename. A
// target that is a symbolic link stays one: the file it leads to is replaced. Throws PdfError:
// cannot_create when the folder cannot take a file, disk_full or write_failed when writing fails.
// After a failure the file is unusable.
class OutputFile final : public Pipeline {
public:
    explicit OutputFile(std::filesystem::path target, bool keep_digest = false);
    ~OutputFile() override; // abandons unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const std::uint8_t> data) override;
    void finish() override {} // a stream's end is not the file's end
    using Pipeline::write;

    // Copies in the kernel, file to file (copy_file_range), unless an MD5 is kept or the two
    // files cannot be copied between; then as Pipeline::copy_from.
    std::uint64_t copy_from(const imaging::FileRun& run) override;

    // Bytes written so far.
    std::uint64_t offset() const noexcept { return offset_; }

    // Replaces bytes written earlier (same length), e.g. the version in the header. The MD5
    // is not changed.
    void overwrite(std::uint64_t at, std::string_view bytes);

    // MD5 of every byte written so far (all zero unless keep_digest was asked for).
    std::array<std::uint8_t, 16> digest() const;

    // Flushes and puts the file in place of the target. When a target exists, the file is
    // synced to disk first and takes over the target's permission bits.
    void commit();

    // Closes and removes the temporary file; the target stays as it was. Never throws.
    void abandon() noexcept;

    // True after a failed write, commit or abandon: the file cannot be completed.
    bool failed() const noexcept;

    const std::filesystem::path& target() const noexcept { return target_; }

private:
    void flush();
    [[noreturn]] void fail(const char* what, int error);

    struct Members;
    std::unique_ptr<Members> m_;
    std::filesystem::path target_;
    std::uint64_t offset_ = 0;
};

} // namespace pdf
