#include "converter/engine/page_pipeline.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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

PagePipeline::PagePipeline(const PageRenderer& renderer, PageFrames frames, std::size_t page_count,
                           PipelineLimits limits)
    : renderer_(renderer), frames_(std::move(frames)), page_count_(page_count), limits_(limits) {}

void PagePipeline::start_workers(std::size_t position) {
    workers_tried_ = true;
    {
        const std::lock_guard guard(lock_);
        next_take_ = position;
        next_begin_ = position;
    }
    try {
        for (unsigned i = 0; i < limits_.workers; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The threads that could be made do the work; with none, the writer makes each page.
    }
}

PagePipeline::PagePipeline(const PageRenderer& renderer, const std::vector<FrameRecord>& frames,
                           PipelineLimits limits)
    : PagePipeline(
          renderer, [&frames](std::size_t position) { return frames[position]; }, frames.size(),
          limits) {}

PagePipeline::~PagePipeline() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.clear(); // joins
}

PreparedPage PagePipeline::make(std::size_t position) const {
    PreparedPage page = renderer_.prepare(frames_(position));
    renderer_.code(page);
    return page;
}

bool PagePipeline::by_writer(std::size_t position) const {
    return renderer_.reads_by_rows(frames_(position));
}

PagePipeline::Slot& PagePipeline::slot(std::size_t position) {
    if (slots_.empty())
        first_slot_ = position;
    while (first_slot_ + slots_.size() <= position)
        slots_.emplace_back();
    return slots_[position - first_slot_];
}

bool PagePipeline::may_begin() const {
    if (next_begin_ >= page_count_)
        return false;
    if (next_begin_ == next_take_ || by_writer(next_begin_))
        return true; // the writer waits for it, or it is passed over
    return next_begin_ - next_take_ <= limits_.pages_ahead &&
           bytes_held_ + estimated_bytes(frames_(next_begin_)) <= limits_.bytes_ahead;
}

void PagePipeline::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || may_begin(); });
        if (stopping_)
            return;
        const std::size_t position = next_begin_++;
        if (by_writer(position)) {
            slot(position).state = Slot::State::ready; // with no page: the writer makes it
            changed_.notify_all();
            continue;
        }
        slot(position).state = Slot::State::working;
        const std::size_t estimate = estimated_bytes(frames_(position));
        bytes_held_ += estimate;
        guard.unlock();

        std::optional<PreparedPage> page;
        std::exception_ptr failure;
        try {
            page = make(position);
        } catch (...) {
            failure = std::current_exception();
        }

        guard.lock();
        bytes_held_ -= estimate;
        // A page passed over meanwhile has lost its slot; it is dropped.
        if (position >= next_take_) {
            Slot& done = slot(position);
            done.page = std::move(page);
            done.failure = failure;
            done.bytes = done.page ? held_bytes(*done.page) : 0;
            bytes_held_ += done.bytes;
            done.state = Slot::State::ready;
        }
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
    // Ready pages before `position` give their bytes back; a page still being made is
    // counted off by its worker.
    while (!slots_.empty() && first_slot_ < position) {
        const Slot& dropped = slots_.front();
        if (dropped.state == Slot::State::ready)
            bytes_held_ -= dropped.bytes;
        slots_.pop_front();
        ++first_slot_;
    }
    next_take_ = std::max(next_take_, position);
    next_begin_ = std::max(next_begin_, next_take_);
}

PreparedPage PagePipeline::take(std::size_t position) {
    if (workers_.empty()) {
        // Until a page needs coding, the writer makes each page itself: pages whose data is
        // copied (and metafiles, played as they are written) leave nothing to share out, and
        // a job of them starts no thread. The first page decoded starts the workers on the
        // pages after it.
        PreparedPage page = renderer_.prepare(frames_(position));
        const bool decoded = page.bitmap && !page.bitmap->coded_only();
        renderer_.code(page);
        if (decoded && !workers_tried_ && limits_.pages_ahead > 0 && position + 1 < page_count_)
            start_workers(position + 1);
        return page;
    }

    std::unique_lock guard(lock_);
    if (position >= page_count_)
        throw std::out_of_range("no page at this position");
    drop_before(position);
    Slot& taken = slot(position);
    if (by_writer(position)) {
        // Made here, while the workers go on with the pages after it.
        taken.state = Slot::State::ready;
        drop_before(position + 1);
        guard.unlock();
        changed_.notify_all();
        return make(position);
    }
    changed_.notify_all();
    changed_.wait(guard, [&] { return taken.state == Slot::State::ready; });
    std::optional<PreparedPage> page = std::move(taken.page);
    const std::exception_ptr failure = taken.failure;
    taken.page.reset();
    taken.failure = nullptr;
    drop_before(position + 1);
    guard.unlock();
    changed_.notify_all();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*page);
}

} // namespace engine
