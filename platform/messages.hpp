#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {

// Window handles are ids of registered message targets; 0 is "no window".
using WindowHandle = std::uint64_t;
inline constexpr WindowHandle no_window = 0;

struct Message {
    std::uint32_t id = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

// Gives the number of a registered message name. Equal names (without regard to ASCII case)
// give equal numbers within the process; numbers start at 0xC000. An empty name gives 0.
std::uint32_t register_window_message(std::string_view name);

// Something that takes posted messages: a window (the Qt layer delivers them on the GUI
// thread) or a plain queue. `accept` may be called from any thread and must not block for
// long; it returns false when the message cannot be taken now.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual bool accept(const Message& message) = 0;
};

// Makes `target` reachable by `post_message` under a new handle. The target must outlive its
// registration; unregister it before it is destroyed.
WindowHandle register_message_target(MessageTarget& target);
void unregister_message_target(WindowHandle handle);

// Posts a message. False when the handle names no target or the target refused it.
bool post_message(WindowHandle handle, std::uint32_t id, std::uintptr_t wparam = 0,
                  std::intptr_t lparam = 0);

// A target that queues messages for a thread without a GUI. Registers itself on construction.
class MessageQueue final : public MessageTarget {
public:
    MessageQueue();
    ~MessageQueue() override;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    WindowHandle handle() const noexcept { return handle_; }
    bool accept(const Message& message) override;

    // Waits for the next message; nullopt when the timeout ran out first.
    std::optional<Message> next(std::chrono::milliseconds timeout);
    std::optional<Message> try_next();
    // While false, `accept` refuses every message (to test senders that retry).
    void set_accepting(bool accepting);

private:
    WindowHandle handle_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Message> queue_;
    bool accepting_ = true;
};

} // namespace platform
