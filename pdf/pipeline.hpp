#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imaging {
class FileRun;
}

namespace pdf {

// One stage of a filter chain: data -> Flate -> RC4 -> file. A stage transforms what it is
// given and hands the result to the next stage, which it does not own. `finish` flushes what
// the stage holds back and finishes the stages after it; a stage is used for one stream.
// Stages throw PdfError on failure.
class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual void write(std::span<const std::uint8_t> data) = 0;
    virtual void finish() = 0;

    void write(std::string_view text) {
        write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Writes the bytes of `run` as if given to write(), and returns how many there were: fewer
    // than the run's length when its file ends first or cannot be read further. Reads the
    // file piece by piece; the file stage copies file to file where it can.
    virtual std::uint64_t copy_from(const imaging::FileRun& run) { return write_read(run, 0); }

protected:
    // Writes the run's bytes from `from` on, read piece by piece; returns how many.
    std::uint64_t write_read(const imaging::FileRun& run, std::uint64_t from);
};

// Deflates (zlib format, as /FlateDecode expects) into the next stage. A stream of up to
// `whole_limit` bytes is held and compressed at once by libdeflate in `finish`, which gives
// smaller output than zlib in less time (at the level that suits the stream's content: the
// faster one for fine detail, where it writes no more); a longer stream goes on through zlib
// piece by piece, so that no stream holds more than that much besides what its writer holds.
class FlateFilter final : public Pipeline {
public:
    static constexpr std::size_t whole_limit = 32u << 20;

    explicit FlateFilter(Pipeline& next);
    ~FlateFilter() override;
    FlateFilter(const FlateFilter&) = delete;
    FlateFilter& operator=(const FlateFilter&) = delete;

    // Room for a stream of `bytes` when its writer knows its length: the stream is then held
    // without being moved as it grows.
    void expect(std::uint64_t bytes);

    void write(std::span<const std::uint8_t> data) override;
    void finish() override;
    using Pipeline::write;

private:
    struct Members;
    std::unique_ptr<Members> m_;
    Pipeline& next_;
};

// Encrypts with RC4 under `key` into the next stage.
class Rc4Filter final : public Pipeline {
public:
    Rc4Filter(Pipeline& next, std::span<const std::uint8_t> key);
    ~Rc4Filter() override;
    Rc4Filter(const Rc4Filter&) = delete;
    Rc4Filter& operator=(const Rc4Filter&) = delete;

    // Room for a stream of `bytes` when its writer knows its length: the stream is then held
    // without being moved as it grows.
    void expect(std::uint64_t bytes);

    void write(std::span<const std::uint8_t> data) override;
    void finish() override;
    using Pipeline::write;

private:
    struct Members;
    std::unique_ptr<Members> m_;
    Pipeline& next_;
};

// Collects everything into memory.
class BufferSink final : public Pipeline {
public:
    void write(std::span<const std::uint8_t> data) override;
    void finish() override {}
    using Pipeline::write;

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    // Hands the bytes over, leaving the sink empty.
    std::vector<std::uint8_t> take() noexcept { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace pdf
