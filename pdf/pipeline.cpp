#include "pdf/pipeline.hpp"

#include <array>
#include <nettle/arcfour.h>
#include <zlib.h>

#include "pdf/status.hpp"

namespace pdf {

namespace {
constexpr std::size_t chunk_size = 64 * 1024;
}

// ---- FlateFilter -----------------------------------------------------------------------

struct FlateFilter::Members {
    z_stream stream{};
    std::array<std::uint8_t, chunk_size> out{};
    bool finished = false;
};

FlateFilter::FlateFilter(Pipeline& next, int level) : m_(std::make_unique<Members>()), next_(next) {
    if (deflateInit(&m_->stream, level) != Z_OK)
        throw PdfError(Status::out_of_memory, "cannot set up Flate compression");
}

FlateFilter::~FlateFilter() { deflateEnd(&m_->stream); }

void FlateFilter::write(std::span<const std::uint8_t> data) {
    z_stream& z = m_->stream;
    // zlib counts in 32-bit units; feed large buffers piecewise.
    while (!data.empty()) {
        const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(piece);
        while (z.avail_in > 0) {
            z.next_out = m_->out.data();
            z.avail_out = static_cast<uInt>(m_->out.size());
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw PdfError(Status::failed, "Flate compression failed");
            next_.write(std::span(m_->out.data(), m_->out.size() - z.avail_out));
        }
        data = data.subspan(piece);
    }
}

void FlateFilter::finish() {
    if (m_->finished)
        return;
    z_stream& z = m_->stream;
    z.next_in = nullptr;
    z.avail_in = 0;
    int result = Z_OK;
    do {
        z.next_out = m_->out.data();
        z.avail_out = static_cast<uInt>(m_->out.size());
        result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_ERROR)
            throw PdfError(Status::failed, "Flate compression failed");
        next_.write(std::span(m_->out.data(), m_->out.size() - z.avail_out));
    } while (result != Z_STREAM_END);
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
