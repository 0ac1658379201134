#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>

namespace platform {

// An auto-reset event: `set` signals it; one wait consumes the signal and resets it.
// Made unsignalled. All events share one lock, so a thread can wait for any of several.
class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set();
    void reset();
    // Waits with no time limit and consumes the signal.
    void wait();
    // Waits at most `timeout`; true when the event was signalled (and is now reset).
    bool wait_for(std::chrono::milliseconds timeout);
    bool is_set() const;

private:
    friend std::optional<std::size_t> wait_for_any(std::initializer_list<AutoResetEvent*>,
                                                   std::optional<std::chrono::milliseconds>);
    bool signalled_ = false;
};

// Waits until one of `events` is signalled and consumes that one signal; gives its index (the
// first signalled one in list order when several are). With a timeout, nullopt when it ran out.
std::optional<std::size_t>
wait_for_any(std::initializer_list<AutoResetEvent*> events,
             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

} // namespace platform
