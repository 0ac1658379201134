/*
 * Connects platform message handles to Qt objects. A message posted to a handle reaches accept,
 * which queues it as an event for the receiver's thread. Beside that, a map guarded by a mutex
 * records which object stands behind each handle, for lookups from other code.
 */
#include "converter/ui/window_messages.hpp"

#include <QCoreApplication>

#include <map>
#include <mutex>

namespace ui {

namespace {

struct Receivers {
    std::mutex lock;
    std::map<platform::WindowHandle, QObject*> objects;
};

Receivers& receivers() {
    static Receivers instance;
    return instance;
}

} // namespace

QEvent::Type WindowMessageEvent::event_type() {
    // registerEventType hands out a new number on each call, so the static keeps one for all
    // events.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// receiver_ is set before the handle is registered, since accept uses it as soon as messages can
// arrive.
WindowMessageTarget::WindowMessageTarget(QObject& receiver)
    : receiver_(receiver), handle_(platform::register_message_target(*this)) {
    Receivers& r = receivers();
    std::lock_guard guard(r.lock);
    r.objects[handle_] = &receiver_;
}

WindowMessageTarget::~WindowMessageTarget() {
    // Waits for a post in progress; afterwards nothing reaches the receiver through us.
    platform::unregister_message_target(handle_);
    Receivers& r = receivers();
    std::lock_guard guard(r.lock);
    r.objects.erase(handle_);
}

bool WindowMessageTarget::accept(const platform::Message& message) {
    // postEvent only queues: it never waits for the receiver's thread.
    QCoreApplication::postEvent(&receiver_, new WindowMessageEvent(message));
    return true;
}

QObject* WindowMessageTarget::receiver(platform::WindowHandle handle) {
    Receivers& r = receivers();
    std::lock_guard guard(r.lock);
    const auto found = r.objects.find(handle);
    return found == r.objects.end() ? nullptr : found->second;
}

bool WindowMessageTarget::exists(platform::WindowHandle handle) {
    return receiver(handle) != nullptr;
}

} // namespace ui
