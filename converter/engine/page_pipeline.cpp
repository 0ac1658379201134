#include "converter/engine/page_pipeline.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace engine {

namespace {

// Enough for a few scanned pages of A4 at 300 dpi in colour, decoded or coded.
constexpr std::size_t default_bytes_ahead = std::size_t{96} << 20;
constexpr unsigned most_threads = 64;

// What making a frame's page holds at most: its decoded bitmap (samples of at least a byte,
// with an alpha byte beside colour), before the coded stream replaces it.
std::size_t estimated_bytes(const FrameRecord& frame) {
    if (frame.image_type == metafile_type)
        return 0;
    const std::size_t per_pixel = frame.bit_depth <= 8 ? 1 : 4;
    return std::size_t{frame.width} * frame.height * per_pixel;
}

std::size_t held_bytes(const PreparedPage& page) {
    std::size_t bytes = page.image ? page.image->size() : 0;
    if (page.bitmap)
        bytes += page.bitmap->pixels.size() + page.bitmap->alpha.size();
    return bytes;
}

} // namespace

PipelineLimits pipeline_limits(unsigned threads) {
    if (threads == 0) {
        const char* text = std::getenv("FOLIONIC_THREADS");
        unsigned value = 0;
        if (text != nullptr) {
            const char* end = text + std::strlen(text);
            const auto [at, error] = std::from_chars(text, end, value);
            if (error != std::errc() || at != end)
                value = 0;
        }
        threads = value != 0 ? value : std::max(1u, std::thread::hardware_concurrency());
    }
    threads = std::min(threads, most_threads);
    PipelineLimits limits;
    if (threads > 1) {
        limits.workers = threads;
        limits.pages_ahead = threads;
        limits.bytes_ahead = default_bytes_ahead;
    }
    return limits;
}

PagePipeline::PagePipeline(const PageRenderer& renderer, std::vector<FrameRecord> frames,
                           PipelineLimits limits)
    : renderer_(renderer), frames_(std::move(frames)), limits_(limits), slots_(frames_.size()) {
    if (limits_.pages_ahead == 0)
        return;
    by_writer_.reserve(frames_.size());
    for (const FrameRecord& frame : frames_)
        by_writer_.push_back(renderer_.reads_by_rows(frame));
    try {
        for (unsigned i = 0; i < limits_.workers; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The threads that could be made do the work; with none, the writer makes each page.
    }
}

PagePipeline::~PagePipeline() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.clear(); // joins
}

PreparedPage PagePipeline::make(std::size_t position) const {
    PreparedPage page = renderer_.prepare(frames_[position]);
    renderer_.code(page);
    return page;
}

bool PagePipeline::may_begin() const {
    if (next_begin_ >= slots_.size())
        return false;
    if (next_begin_ == next_take_ || by_writer_[next_begin_])
        return true; // the writer waits for it, or it is passed over
    return next_begin_ - next_take_ <= limits_.pages_ahead &&
           bytes_held_ + estimated_bytes(frames_[next_begin_]) <= limits_.bytes_ahead;
}

void PagePipeline::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || may_begin(); });
        if (stopping_)
            return;
        const std::size_t position = next_begin_++;
        Slot& slot = slots_[position];
        if (by_writer_[position]) {
            slot.state = Slot::State::ready; // with no page: the writer makes it
            changed_.notify_all();
            continue;
        }
        slot.state = Slot::State::working;
        slot.bytes = estimated_bytes(frames_[position]);
        bytes_held_ += slot.bytes;
        guard.unlock();

        std::optional<PreparedPage> page;
        std::exception_ptr failure;
        try {
            page = make(position);
        } catch (...) {
            failure = std::current_exception();
        }

        guard.lock();
        bytes_held_ -= slot.bytes;
        slot.bytes = 0;
        if (position >= next_take_) {
            slot.page = std::move(page);
            slot.failure = failure;
            slot.bytes = slot.page ? held_bytes(*slot.page) : 0;
            bytes_held_ += slot.bytes;
        }
        slot.state = Slot::State::ready;
        changed_.notify_all();
        // A dropped page is let go outside the lock.
        if (page) {
            guard.unlock();
            page.reset();
            guard.lock();
        }
    }
}

void PagePipeline::drop_before(std::size_t position) {
    for (std::size_t i = next_take_; i < position && i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        bytes_held_ -= slot.state == Slot::State::ready ? slot.bytes : 0;
        if (slot.state == Slot::State::ready)
            slot.bytes = 0;
        slot.page.reset();
        slot.failure = nullptr;
    }
    next_take_ = std::max(next_take_, position);
    next_begin_ = std::max(next_begin_, next_take_);
}

PreparedPage PagePipeline::take(std::size_t position) {
    if (workers_.empty())
        return make(position);

    std::unique_lock guard(lock_);
    drop_before(position);
    Slot& slot = slots_.at(position);
    if (by_writer_[position]) {
        // Made here, while the workers go on with the pages after it.
        slot.state = Slot::State::ready;
        next_take_ = position + 1;
        next_begin_ = std::max(next_begin_, next_take_);
        guard.unlock();
        changed_.notify_all();
        return make(position);
    }
    changed_.notify_all();
    changed_.wait(guard, [&] { return slot.state == Slot::State::ready; });
    std::optional<PreparedPage> page = std::move(slot.page);
    const std::exception_ptr failure = slot.failure;
    slot.page.reset();
    slot.failure = nullptr;
    bytes_held_ -= slot.bytes;
    slot.bytes = 0;
    next_take_ = position + 1;
    next_begin_ = std::max(next_begin_, next_take_);
    guard.unlock();
    changed_.notify_all();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*page);
}

} // namespace engine
