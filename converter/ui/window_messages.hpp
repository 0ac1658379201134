#pragma once

#include "platform/messages.hpp"

#include <QEvent>
#include <QObject>

namespace ui {

// A posted window message as it arrives at a Qt object: delivered on the object's thread
// (the GUI thread) by the event loop, in the order of posting.
class WindowMessageEvent final : public QEvent {
public:
    explicit WindowMessageEvent(const platform::Message& message)
        : QEvent(event_type()), message_(message) {}

    const platform::Message& message() const noexcept { return message_; }

    // The event type all posted window messages carry.
    static QEvent::Type event_type();

private:
    platform::Message message_;
};

// Makes a Qt object reachable by platform::post_message: registers a message handle and
// forwards every message posted to it with QCoreApplication::postEvent, so the sender (a worker
// or controller thread) never waits for the GUI thread and the receiver handles the message in
// its own `event` as a WindowMessageEvent.
//
// Made and destroyed on the receiver's thread; the receiver must outlive it. Destruction
// unregisters the handle first, so no post reaches a receiver that is going away; events
// already posted are discarded by Qt with the receiver.
class WindowMessageTarget final : public platform::MessageTarget {
public:
    explicit WindowMessageTarget(QObject& receiver);
    ~WindowMessageTarget() override;
    WindowMessageTarget(const WindowMessageTarget&) = delete;
    WindowMessageTarget& operator=(const WindowMessageTarget&) = delete;

    platform::WindowHandle handle() const noexcept { return handle_; }
    bool accept(const platform::Message& message) override;

    // The object registered under `handle`, or nullptr. Call it on the GUI thread only: the
    // object may be destroyed there at any moment.
    static QObject* receiver(platform::WindowHandle handle);
    // Whether an object is registered under `handle`; safe on any thread.
    static bool exists(platform::WindowHandle handle);

private:
    QObject& receiver_;
    platform::WindowHandle handle_;
};

} // namespace ui
