#include "pdf/pipeline.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <libdeflate.h>
#include <nettle/arcfour.h>
#include <sys/mman.h>
#include <zlib.h>

#include "imaging/file_run.hpp"
#include "pdf/status.hpp"

namespace pdf {

namespace {
constexpr std::size_t chunk_size = 64 * 1024;
}

std::uint64_t Pipeline::write_read(const imaging::FileRun& run, std::uint64_t from) {
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(run.length(), 1u << 20));
    std::uint64_t done = from;
    while (done < run.length()) {
        const std::int64_t n = run.read_at(done, piece.data(), piece.size());
        if (n <= 0)
            break;
        write(std::span(piece.data(), static_cast<std::size_t>(n)));
        done += static_cast<std::uint64_t>(n);
    }
    return done - from;
}

// ---- FlateFilter -----------------------------------------------------------------------

namespace {

// The libdeflate level whose output is no larger than zlib's level 6 (the level the streams
// were written with before) and which takes less time; zlib level 6 for longer streams.
constexpr int whole_level = 6;
constexpr int stream_level = 6;
// On photographs and other pictures with fine detail, the greedy search of level 3 writes
// about as much as level 6's lazy one (within a few tenths of a per cent either way, and less
// than zlib's level 6) in a third to a half of the time: level 6 walks its chains to their end
// at every byte where only short matches exist. A long stream takes level 3 where a sample
// from its middle comes out smaller that way; everything else (drawings, scans, text, small
// streams) keeps level 6.
constexpr int detail_level = 3;
constexpr std::size_t sampled_from = std::size_t{1} << 20;
constexpr std::size_t sample_size = 64 * 1024;

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const noexcept {
        libdeflate_free_compressor(compressor);
    }
};

// The compressors' memory, each block a mapping of its own. A compressor takes several hundred
// KiB and at these levels leaves much of it untouched: in a mapping, only the pages it uses become
// resident, where from the heap it would often lie on room a long job had used before, which
// stays resident. The length of the mapping goes before the block.
constexpr std::size_t mapping_header = 16;

void* mapped_block(std::size_t size) {
    const std::size_t total = size + mapping_header;
    void* const mapping =
        ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    std::memcpy(mapping, &total, sizeof total);
    return static_cast<char*>(mapping) + mapping_header;
}

void unmap_block(void* block) {
    if (!block)
        return;
    char* const mapping = static_cast<char*>(block) - mapping_header;
    std::size_t total = 0;
    std::memcpy(&total, mapping, sizeof total);
    ::munmap(mapping, total);
}

// Installed while the program starts, before anything can take memory through libdeflate
// (libtiff's Deflate codec uses it too, from its own decompressors): every block is then
// given back by the function that took it. Installed later, a block libtiff had taken from
// the heap would be handed to unmap_block.
[[maybe_unused]] const bool mapped_memory =
    (libdeflate_set_memory_allocator(mapped_block, unmap_block), true);

using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// This thread's compressor of a level for whole streams: setting one up costs more than
// compressing a page's content stream, so each thread keeps its own for all the streams it
// compresses.
libdeflate_compressor* thread_compressor(int level) {
    thread_local CompressorPtr whole;
    thread_local CompressorPtr detail;
    CompressorPtr& compressor = level == detail_level ? detail : whole;
    if (!compressor)
        compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw PdfError(Status::out_of_memory, "cannot set up Flate compression");
    return compressor.get();
}

// The compressor for `data`, by the rule above: the outcome depends on the bytes alone, so a
// document comes out the same whichever thread codes its streams.
libdeflate_compressor* compressor_for(std::span<const std::uint8_t> data) {
    libdeflate_compressor* whole = thread_compressor(whole_level);
    if (data.size() < sampled_from)
        return whole;
    libdeflate_compressor* detail = thread_compressor(detail_level);
    const auto sample = data.subspan((data.size() - sample_size) / 2, sample_size);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(whole, sample.size()));
    const std::size_t by_whole =
        libdeflate_zlib_compress(whole, sample.data(), sample.size(), out.data(), out.size());
    const std::size_t by_detail =
        libdeflate_zlib_compress(detail, sample.data(), sample.size(), out.data(), out.size());
    return by_detail != 0 && by_detail < by_whole ? detail : whole;
}

// Streams up to this size (a picture page's content stream is some 40 bytes) go through zlib
// with a window and hash table of their size. libdeflate clears hash tables of 192 KiB for every
// stream at level 6, which costs far more than compressing them; zlib's small tables are
// cleared in a moment, and its output is no larger on streams this short.
constexpr std::size_t small_stream = 512;
constexpr int small_window_bits = 9;  // 512 bytes
constexpr int small_memory_level = 4; // room for 1,024 symbols before a block ends

// A zlib deflate stream; deflateEnd in the destructor.
class DeflateStream {
public:
    explicit DeflateStream(int window_bits = 15, int memory_level = 8) {
        if (deflateInit2(&z_, stream_level, Z_DEFLATED, window_bits, memory_level,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw PdfError(Status::out_of_memory, "cannot set up Flate compression");
    }
    ~DeflateStream() { deflateEnd(&z_); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // Starts a new stream with the same settings.
    void reset() { deflateReset(&z_); }

    // Compresses `data` (all of it, or with `finish` the end of the stream) into `next`.
    void write(std::span<const std::uint8_t> data, bool finish, Pipeline& next) {
        // zlib counts in 32-bit units; feed large buffers piecewise.
        do {
            const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
            const bool last = piece == data.size();
            z_.next_in = const_cast<Bytef*>(data.data());
            z_.avail_in = static_cast<uInt>(piece);
            int result = Z_OK;
            do {
                z_.next_out = out_.data();
                z_.avail_out = static_cast<uInt>(out_.size());
                result = deflate(&z_, finish && last ? Z_FINISH : Z_NO_FLUSH);
                if (result == Z_STREAM_ERROR)
                    throw PdfError(Status::failed, "Flate compression failed");
                next.write(std::span(out_.data(), out_.size() - z_.avail_out));
            } while (z_.avail_in > 0 || (finish && last && result != Z_STREAM_END));
            data = data.subspan(piece);
        } while (!data.empty());
    }

private:
    z_stream z_{};
    std::array<std::uint8_t, chunk_size> out_{};
};

} // namespace

struct FlateFilter::Members {
    std::vector<std::uint8_t> held;      // the stream so far, while it fits in whole_limit
    std::unique_ptr<DeflateStream> zlib; // once it no longer does
    bool finished = false;
};

FlateFilter::FlateFilter(Pipeline& next) : m_(std::make_unique<Members>()), next_(next) {}

FlateFilter::~FlateFilter() = default;

void FlateFilter::expect(std::uint64_t bytes) {
    if (!m_->zlib && bytes <= whole_limit)
        m_->held.reserve(static_cast<std::size_t>(bytes));
}

void FlateFilter::write(std::span<const std::uint8_t> data) {
    if (m_->zlib) {
        m_->zlib->write(data, /*finish=*/false, next_);
        return;
    }
    if (data.size() <= whole_limit - m_->held.size()) {
        m_->held.insert(m_->held.end(), data.begin(), data.end());
        return;
    }
    m_->zlib = std::make_unique<DeflateStream>();
    m_->zlib->write(m_->held, /*finish=*/false, next_);
    std::vector<std::uint8_t>().swap(m_->held);
    m_->zlib->write(data, /*finish=*/false, next_);
}

void FlateFilter::finish() {
    if (m_->finished)
        return;
    if (m_->zlib) {
        m_->zlib->write({}, /*finish=*/true, next_);
    } else if (m_->held.size() <= small_stream) {
        // This thread's stream for short streams, on the heap (its output buffer is large).
        thread_local std::unique_ptr<DeflateStream> small;
        if (!small)
            small = std::make_unique<DeflateStream>(small_window_bits, small_memory_level);
        small->reset();
        small->write(m_->held, /*finish=*/true, next_);
        std::vector<std::uint8_t>().swap(m_->held);
    } else {
        libdeflate_compressor* compressor = compressor_for(m_->held);
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, m_->held.size());
        const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
        const std::size_t size = libdeflate_zlib_compress(compressor, m_->held.data(),
                                                          m_->held.size(), out.get(), bound);
        if (size == 0)
            throw PdfError(Status::failed, "Flate compression failed");
        std::vector<std::uint8_t>().swap(m_->held);
        next_.write(std::span(out.get(), size));
    }
    m_->finished = true;
    next_.finish();
}

// ---- Rc4Filter -------------------------------------------------------------------------

struct Rc4Filter::Members {
    arcfour_ctx context{};
    std::array<std::uint8_t, chunk_size> out{};
};

Rc4Filter::Rc4Filter(Pipeline& next, std::span<const std::uint8_t> key)
    : m_(std::make_unique<Members>()), next_(next) {
    arcfour_set_key(&m_->context, key.size(), key.data());
}

Rc4Filter::~Rc4Filter() = default;

void Rc4Filter::write(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const std::size_t piece = std::min(data.size(), m_->out.size());
        arcfour_crypt(&m_->context, piece, m_->out.data(), data.data());
        next_.write(std::span(m_->out.data(), piece));
        data = data.subspan(piece);
    }
}

void Rc4Filter::finish() { next_.finish(); }

// ---- BufferSink ------------------------------------------------------------------------

void BufferSink::write(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

} // namespace pdf
