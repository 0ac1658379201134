#pragma once

#include "converter/engine/frame_record.hpp"
#include "converter/engine/page_renderer.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {

// How far page making may run ahead of the page being written.
struct PipelineLimits {
    // Threads that prepare and code pages; 0 makes each page on the writing thread when it
    // is taken, one at a time.
    unsigned workers = 0;
    // Pages prepared or being prepared beyond the one the writer takes next.
    std::size_t pages_ahead = 0;
    // Bytes those pages may hold (decoded bitmaps while they are coded, then the coded
    // streams). The page the writer takes next is made whatever its size.
    std::size_t bytes_ahead = 0;
};

// The limits for this machine: FOLIONIC_THREADS names how many threads make pages ("1":
// one page at a time, on the writing thread); without it, one per core. `threads` other than 0
// replaces the variable.
PipelineLimits pipeline_limits(unsigned threads = 0);

// Makes the pages of a list of frames ahead of the writer: workers decode and code
// the next pages while the current one is written, always the earliest pages not yet begun,
// within the limits. Metafile pages are only passed through (their playing draws into the
// document, on the writing thread), and a frame read by rows (PageRenderer::reads_by_rows) is
// made by the writer when it takes it, its rows read as its image is written. Nothing here
// touches a document.
//
// What it holds does not grow with the page count: the frames stay with the caller, and only
// the pages between the one the writer takes next and the last one begun have a place here.
//
// Workers start with the first page that needs coding: a job whose pages are all copied or
// played starts no thread. The destructor stops the workers and waits for them: a page being
// made is finished first.
class PagePipeline {
public:
    // The frame of each page position, from 0 to `page_count` - 1. It is asked on any thread,
    // one at a time.
    using PageFrames = std::function<FrameRecord(std::size_t position)>;

    PagePipeline(const PageRenderer& renderer, PageFrames frames, std::size_t page_count,
                 PipelineLimits limits);
    // The pages of `frames` in this order; the caller keeps `frames` alive.
    PagePipeline(const PageRenderer& renderer, const std::vector<FrameRecord>& frames,
                 PipelineLimits limits);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The page at `position` of the frames, prepared and coded. Positions only grow from
    // call to call; the pages before `position` that were not taken are dropped. Throws what
    // making the page threw (PageError, ComponentError, std::bad_alloc).
    PreparedPage take(std::size_t position);

    // The threads making pages ahead: none until the first page that needs coding.
    std::size_t workers() const noexcept { return workers_.size(); }

private:
    struct Slot {
        enum class State { waiting, working, ready } state = State::waiting;
        std::optional<PreparedPage> page;
        std::exception_ptr failure;
        std::size_t bytes = 0; // counted against bytes_ahead while held
    };

    PreparedPage make(std::size_t position) const;
    // Pages the writer makes itself when it takes them: frames read by rows as their image is
    // written hold nothing beforehand, so workers pass them over and their pixels count
    // against no budget.
    bool by_writer(std::size_t position) const;
    void work();
    // Starts the workers on the pages from `position` on.
    void start_workers(std::size_t position);
    bool may_begin() const;
    void drop_before(std::size_t position);
    // The slot of `position`, made when it has none yet; `position` is not before the first.
    Slot& slot(std::size_t position);

    const PageRenderer& renderer_;
    const PageFrames frames_;
    const std::size_t page_count_;
    const PipelineLimits limits_;

    std::mutex lock_;
    std::condition_variable changed_;
    // The slots of the pages from first_slot_ on; those before the page the writer takes next
    // are let go. A deque keeps a slot in place while slots are added and removed around it.
    std::deque<Slot> slots_;
    std::size_t first_slot_ = 0;
    std::size_t next_take_ = 0;  // the page the writer takes next
    std::size_t next_begin_ = 0; // the page a worker begins next
    std::size_t bytes_held_ = 0;
    bool stopping_ = false;
    bool workers_tried_ = false;        // on the writer's thread only
    std::vector<std::jthread> workers_; // last: they go first
};

} // namespace engine
