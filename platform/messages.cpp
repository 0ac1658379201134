/*
 * Carries small messages between threads through a process-wide table that maps handles to
 * targets. post_message looks the handle up and calls the target's accept under the table lock; a
 * MessageQueue then takes its own lock, stores the message and wakes its readers, which collect it
 * through next. The locks are taken in the order table, then queue, and the table mutex is not
 * recursive, so an accept must not post, register or unregister.
 */
#include "platform/messages.hpp"

#include "platform/ini_document.hpp"

#include <map>
#include <string>
#include <vector>

namespace platform {

namespace {

struct Registry {
    std::mutex lock;
    // Names are only added: removing one would shift the number of each later name.
    std::vector<std::string> names; // index i has number 0xC000 + i
    std::map<WindowHandle, MessageTarget*> targets;
    WindowHandle next_handle = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

std::uint32_t register_window_message(std::string_view name) {
    if (name.empty())
        return 0;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (std::size_t i = 0; i < r.names.size(); ++i)
        if (names_equal(r.names[i], name))
            return static_cast<std::uint32_t>(0xC000 + i);
    r.names.emplace_back(name);
    return static_cast<std::uint32_t>(0xC000 + r.names.size() - 1);
}

WindowHandle register_message_target(MessageTarget& target) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Handles count up from 1 and are not reused, so a stale handle finds no target instead of a
    // newer one.
    const WindowHandle handle = r.next_handle++;
    r.targets[handle] = &target;
    return handle;
}

void unregister_message_target(WindowHandle handle) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.targets.erase(handle);
}

bool post_message(WindowHandle handle, std::uint32_t id, std::uintptr_t wparam,
                  std::intptr_t lparam) {
    Registry& r = registry();
    // The lock is held while the target takes the message, so a target cannot be
    // unregistered (and destroyed) in the middle of a post.
    std::lock_guard guard(r.lock);
    const auto found = r.targets.find(handle);
    if (found == r.targets.end())
        return false;
    return found->second->accept(Message{id, wparam, lparam});
}

MessageQueue::MessageQueue() : handle_(register_message_target(*this)) {}

MessageQueue::~MessageQueue() { unregister_message_target(handle_); }

bool MessageQueue::accept(const Message& message) {
    {
        std::lock_guard guard(lock_);
        if (!accepting_)
            return false;
        queue_.push_back(message);
    }
    arrived_.notify_all();
    return true;
}

std::optional<Message> MessageQueue::next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // The predicate covers spurious wake-ups and lets a message already queued be taken at once,
    // even with a zero timeout.
    if (!arrived_.wait_for(guard, timeout, [&] { return !queue_.empty(); }))
        return std::nullopt;
    Message message = queue_.front();
    queue_.pop_front();
    return message;
}

std::optional<Message> MessageQueue::try_next() { return next(std::chrono::milliseconds(0)); }

void MessageQueue::set_accepting(bool accepting) {
    std::lock_guard guard(lock_);
    accepting_ = accepting;
}

} // namespace platform
