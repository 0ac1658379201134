#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace engine {

// Base of every object that runs on a thread of its own. Derived classes supply `run`; their
// destructors must call `stop` first, so that no object is destroyed while its thread runs.
class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Clears `stop_requested` and starts the thread, which calls `run` and ends with its
    // result (0 when an exception leaves `run`). A finished earlier run is joined first.
    // Returns false when a thread is still running or none could be created.
    virtual bool start();

    // Asks the thread body to end. True when a thread exists.
    bool request_stop();

    // Requests a stop and waits, without a time limit, for the thread to end. Returns at once
    // when no thread was started.
    virtual void stop();

    // A thread exists and has not yet left its entry.
    bool is_running() const noexcept;

    // The result of the last finished run.
    std::uint32_t exit_code() const noexcept { return exit_code_.load(); }

    bool stop_requested() const noexcept { return stop_requested_.load(); }

protected:
    // The thread body; its result becomes the thread's exit code.
    virtual std::uint32_t run() = 0;

private:
    void entry() noexcept;

    std::thread thread_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> exit_code_{0};
};

} // namespace engine
