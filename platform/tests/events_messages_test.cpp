/*
 * Checks signalling between threads, posting to message queues, starting an external opener and
 * reading the local clock. Events are set from the same or a second thread and waited for with
 * short timeouts. Messages go through a handle that outlives its queue. The opener is a small
 * script that writes what it received to a file, which the test then reads back.
 */
#include "platform/events.hpp"
#include "platform/local_time.hpp"
#include "platform/messages.hpp"
#include "platform/shell_open.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;
using namespace std::chrono_literals;

TEST(AutoResetEvent, OneWaitConsumesOneSignal) {
    AutoResetEvent event;
    EXPECT_FALSE(event.wait_for(0ms));
    event.set();
    // A second set() before a wait is not counted: one wait succeeds and the next times out.
    event.set();
    EXPECT_TRUE(event.wait_for(0ms));
    EXPECT_FALSE(event.wait_for(10ms));
}

TEST(AutoResetEvent, WaitForAnyGivesSignalledIndex) {
    AutoResetEvent a, b, c;
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        c.set();
    });
    EXPECT_EQ(wait_for_any({&a, &b, &c}), 2u);
    setter.join();
    // The wait that returned index 2 has also consumed the signal of `c`.
    EXPECT_FALSE(c.is_set());
    EXPECT_EQ(wait_for_any({&a, &b}, 10ms), std::nullopt);
    a.set();
    b.set();
    // With both set, the lowest index wins and only that event is reset, so the next call still
    // finds `b`.
    EXPECT_EQ(wait_for_any({&a, &b}, 0ms), 0u);
    EXPECT_EQ(wait_for_any({&a, &b}, 0ms), 1u);
}

TEST(Messages, RegisteredNamesGiveStableNumbers) {
    const auto a = register_window_message("C4179363-A04E-4209-9DBD-E117B6E9C002");
    const auto b = register_window_message("21DA3095-5863-46ad-834A-EB14B8960172");
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    // Names are compared without regard to case.
    EXPECT_EQ(register_window_message("c4179363-a04e-4209-9dbd-e117b6e9c002"), a);
    EXPECT_EQ(register_window_message(""), 0u);
}

TEST(Messages, PostReachesQueueAndUnknownTargetFails) {
    WindowHandle gone;
    {
        MessageQueue queue;
        gone = queue.handle();
        ASSERT_TRUE(post_message(queue.handle(), 0xC001, 7, -3));
        const auto m = queue.next(100ms);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->id, 0xC001u);
        EXPECT_EQ(m->wparam, 7u);
        EXPECT_EQ(m->lparam, -3);
        queue.set_accepting(false);
        EXPECT_FALSE(post_message(queue.handle(), 1));
    }
    // The queue is destroyed by now, so its old handle must be refused, not followed.
    EXPECT_FALSE(post_message(gone, 1));
    EXPECT_FALSE(post_message(no_window, 1));
}

TEST(ShellOpen, PassesTargetAsOneArgumentWithoutShell) {
    testing_support::TempDir dir;
    const auto record = dir / "record";
    const auto opener = dir / "opener";
    testing_support::write_text(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$RECORD\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms(0755));
    ::setenv("RECORD", record.c_str(), 1);
    const std::string target = "/tmp/a b;$(touch pwned)`id`\n.pdf";
    ASSERT_TRUE(shell_open(target, opener.string()));
    // The opener runs as a separate process, so its output is polled for up to 200 times 10 ms.
    for (int i = 0; i < 200 && testing_support::read_text(record).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(20ms);
    // The script writes its argument count first; "1|" shows that the blank and newline split
    // nothing.
    EXPECT_EQ(testing_support::read_text(record), "1|" + target);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(shell_open("x", (dir / "no-such-opener").string()));
}

TEST(LocalTime, FieldsInRange) {
    const LocalTime t = local_time_now();
    EXPECT_GE(t.year, 2020);
    EXPECT_LT(t.hour, 24);
    EXPECT_LT(t.millisecond, 1000);
}
