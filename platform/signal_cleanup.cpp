#include "platform/signal_cleanup.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

// The handler may only use what is safe in a signal handler: it reads lock-free atomics and
// fixed buffers and calls unlink, sigaction and raise.

struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> armed{false}; // `path` holds a file to remove
    char path[PATH_MAX]{};
};

// Zero from the start (no initialiser runs at start-up to touch its 256 KiB).
constexpr std::size_t slot_count = 64;
constinit Slot slots[slot_count];

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[std::size(cleanup_signals)];

// Set once a signal is ending the process: a file created from now on removes itself.
std::atomic<bool> ending{false};

void remove_files_and_end(int signal) {
    const int saved_errno = errno;
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
        if (cleanup_signals[i] != signal)
            continue;
        const struct sigaction& previous = previous_actions[i];
        const bool is_default =
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
        if (is_default) {
            // The signal ends the process: its files go first.
            ending.store(true);
            for (Slot& slot : slots)
                if (slot.armed.load())
                    ::unlink(slot.path);
            ::sigaction(signal, &previous, nullptr);
            ::raise(signal); // delivered with the default action once this handler returns
        } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_IGN) {
            // The process's own handler decides how it ends; owners remove their files then.
            previous.sa_handler(signal);
        }
    }
    errno = saved_errno;
}

void install_handlers() {
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
        struct sigaction current {};
        if (::sigaction(cleanup_signals[i], nullptr, &current) != 0)
            continue;
        // A process that ignores the signal (nohup, a background job) is not ended by it.
        // Handlers that want the signal's details are left as they are.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler == SIG_IGN)
            continue;
        previous_actions[i] = current;
        struct sigaction action {};
        action.sa_handler = remove_files_and_end;
        sigemptyset(&action.sa_mask);
        for (const int other : cleanup_signals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(cleanup_signals[i], &action, nullptr);
    }
}

} // namespace

int remove_on_signal(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < slot_count; ++i) {
        bool expected = false;
        if (!slots[i].claimed.compare_exchange_strong(expected, true))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].armed.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void keep_on_signal(int slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slot_count)
        return;
    slots[slot].armed.store(false);
    slots[slot].claimed.store(false);
}

bool signal_ending() noexcept { return ending.load(); }

} // namespace platform
