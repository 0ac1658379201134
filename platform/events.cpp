/*
 * Builds auto-reset events on one shared mutex and one condition variable, so a single wait can
 * cover several events. Setting an event marks its flag and wakes the waiters, which then recheck
 * their own lists under the lock.
 */
#include "platform/events.hpp"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

std::mutex& event_lock() {
    static std::mutex lock;
    return lock;
}

std::condition_variable& event_changed() {
    static std::condition_variable changed;
    return changed;
}

} // namespace

void AutoResetEvent::set() {
    {
        std::lock_guard guard(event_lock());
        signalled_ = true;
    }
    // Waiters for different events sleep on the same condition, so notify_one could wake a thread
    // that does not want this event.
    event_changed().notify_all();
}

void AutoResetEvent::reset() {
    std::lock_guard guard(event_lock());
    signalled_ = false;
}

bool AutoResetEvent::is_set() const {
    std::lock_guard guard(event_lock());
    return signalled_;
}

void AutoResetEvent::wait() { wait_for_any({this}); }

bool AutoResetEvent::wait_for(std::chrono::milliseconds timeout) {
    return wait_for_any({this}, timeout).has_value();
}

std::optional<std::size_t> wait_for_any(std::initializer_list<AutoResetEvent*> events,
                                        std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock guard(event_lock());
    std::optional<std::size_t> which;
    // Runs with the lock held, and once before any sleep, so a signal set earlier is found; at
    // most one is taken.
    const auto ready = [&] {
        std::size_t index = 0;
        for (AutoResetEvent* event : events) {
            if (event->signalled_) {
                event->signalled_ = false;
                which = index;
                return true;
            }
            ++index;
        }
        return false;
    };
    if (timeout)
        event_changed().wait_for(guard, *timeout, ready);
    else
        event_changed().wait(guard, ready);
    return which;
}

} // namespace platform
