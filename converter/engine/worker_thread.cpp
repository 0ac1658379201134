/*
 * Keeps one thread per object and shares its state through atomics. start resets the flags and
 * launches entry, which calls run and publishes the outcome. A stop request only sets a flag, so a
 * long run has to poll it before the join can end.
 */
#include "converter/engine/worker_thread.hpp"

#include <system_error>

namespace engine {

WorkerThread::~WorkerThread() {
    // Derived classes stop the thread in their own destructors; this is the last guard
    // against destroying a joinable std::thread.
    if (thread_.joinable()) {
        request_stop();
        thread_.join();
    }
}

bool WorkerThread::start() {
    if (running_.load())
        return false;
    if (thread_.joinable())
        thread_.join();
    stop_requested_.store(false);
    // Set before the thread exists; otherwise a short run could store false first and have it
    // overwritten with true.
    running_.store(true);
    try {
        thread_ = std::thread(&WorkerThread::entry, this);
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    return true;
}

void WorkerThread::entry() noexcept {
    std::uint32_t result = 0;
    try {
        result = run();
    } catch (...) {
        result = 0;
    }
    // Stored before running_ is cleared, so whoever sees the run ended can read its result.
    exit_code_.store(result);
    running_.store(false);
}

bool WorkerThread::request_stop() {
    if (!thread_.joinable())
        return false;
    stop_requested_.store(true);
    return true;
}

void WorkerThread::stop() {
    if (request_stop())
        thread_.join();
}

bool WorkerThread::is_running() const noexcept { return thread_.joinable() && running_.load(); }

} // namespace engine
