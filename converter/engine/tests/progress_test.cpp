/*
 * Follows progress from finished pixels to the text on a terminal: a counter turns pixels into
 * percentages, a controller passes them to a window, and a terminal window draws them as one line.
 * The controller tests put a recording window behind the factory and keep to one order: start,
 * wait for started, show, wait for visible, close, wait for closed. The terminal tests write to a
 * pseudo-terminal or a pipe, so that what was drawn can be read back.
 */
#include "converter/engine/progress_counter.hpp"
#include "converter/engine/progress_window_controller.hpp"
#include "converter/engine/terminal_progress_window.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

using namespace engine;
using namespace std::chrono_literals;

namespace {

struct CounterCase {
    const char* name;
    double total;
    std::vector<double> frames;
    std::vector<std::uint32_t> sent;
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class Counter : public testing::TestWithParam<CounterCase> {};

// An empty result from advance means there is nothing new to send, so the list holds just the
// percentages that would reach a window.
TEST_P(Counter, SendsRisingTruncatedPercentages) {
    const CounterCase& c = GetParam();
    ProgressCounter counter(c.total, c.frames.size());
    std::vector<std::uint32_t> sent;
    for (double pixels : c.frames)
        if (const auto p = counter.advance(pixels))
            sent.push_back(*p);
    EXPECT_EQ(sent, c.sent);
}

// Sums are truncated, not rounded: 333 and 666 of 1000 give 33 and 66. After 1, 3 and 6 of 1000
// the value is still 0, which is not sent, so 100 comes first. With a total of 0 the frames count
// instead, one of four giving 25.
INSTANTIATE_TEST_SUITE_P(
    Percentages, Counter,
    testing::Values(CounterCase{"thirds", 1000, {333, 333, 334}, {33, 66, 100}},
                    CounterCase{"four_equal", 400, {100, 100, 100, 100}, {25, 50, 75, 100}},
                    CounterCase{"equal_truncated_sent_once", 1000, {1, 2, 3, 994}, {100}},
                    CounterCase{"small_then_rise", 1000, {5, 5, 990}, {1, 100}},
                    CounterCase{"no_pixels_follows_frames", 0, {0, 0, 0, 0}, {25, 50, 75, 100}},
                    CounterCase{"no_frames", 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that records what reaches it, standing where the front end's window would be.
class RecordingWindow final : public ProgressWindow, private platform::MessageTarget {
public:
    explicit RecordingWindow(ProgressWindowSetup setup) : setup_(std::move(setup)) {}
    ~RecordingWindow() override { end(); }

    void open() override {
        // The handle must be in place before the event is set, because whoever waits for the
        // window to be visible may post to it at once.
        handle_ = platform::register_message_target(*this);
        setup_.visible_event->set();
    }
    platform::WindowHandle handle() const override { return handle_; }
    void end() override {
        // The exchange lets one caller through, so the target is unregistered once even when
        // cancel, the controller and the destructor each call end.
        if (!ended_.exchange(true))
            platform::unregister_message_target(handle_);
    }
    bool has_ended() const override { return ended_.load(); }
    void cancel() {
        setup_.cancel_sink->on_progress_cancel();
        end();
    }

    // Guards positions, which accept fills while the test reads it.
    std::mutex lock;
    std::vector<std::intptr_t> positions;

private:
    bool accept(const platform::Message& m) override {
        if (m.id == um_progress_position()) {
            std::lock_guard guard(lock);
            positions.push_back(m.lparam);
        }
        return true;
    }
    ProgressWindowSetup setup_;
    platform::WindowHandle handle_ = platform::no_window;
    std::atomic<bool> ended_{false};
};

struct Cancelled : CancelSink {
    std::atomic<bool> called{false};
    void on_progress_cancel() override { called = true; }
};

// What one controller test shares with its window. The factory captures this object, so it must
// outlive the controller. The window pointer does not own anything and is good only while the
// controller keeps the window. Both window and seen are plain members filled before the window can
// signal visible, so read them after that wait.
struct Handshake {
    platform::AutoResetEvent started, closed, visible;
    Cancelled sink;
    RecordingWindow* window = nullptr;
    ProgressWindowSetup seen;

    ProgressWindowFactory factory() {
        return [this](const ProgressWindowSetup& setup) {
            seen = setup;
            auto w = std::make_unique<RecordingWindow>(setup);
            window = w.get();
            return w;
        };
    }
};

TEST(ProgressController, HandshakeDeliversPercentagesAndCloses) {
    Handshake h;
    ProgressWindowController controller(platform::no_window, "Converting to PDF format",
                                        "Processing file(s)", h.started, h.closed, h.factory());
    // RecordingWindow uses the sink and the event without checking for null, so both are handed
    // over before the window can be made.
    controller.set_cancel_sink(h.sink);
    controller.set_visible_event(h.visible);
    ASSERT_TRUE(controller.start());
    ASSERT_TRUE(h.started.wait_for(5s));
    controller.show();
    ASSERT_TRUE(h.visible.wait_for(5s));
    EXPECT_EQ(h.seen.caption, "Converting to PDF format");
    EXPECT_EQ(h.seen.label, "Processing file(s)");
    EXPECT_EQ(h.seen.owner, platform::no_window);
    // A percentage that does not arrive within the 500 rounds is not reported here; the comparison
    // of the whole list below shows it.
    for (std::uint32_t p : {25u, 50u, 75u, 100u}) {
        controller.set_percent(p);
        // Let the controller post each one before the next: a percentage set while the
        // previous one is still being posted may be folded into the next post.
        for (int i = 0; i < 500; ++i) {
            std::lock_guard guard(h.window->lock);
            if (!h.window->positions.empty() && h.window->positions.back() == p)
                break;
            std::this_thread::sleep_for(1ms);
        }
    }
    RecordingWindow* window = h.window;
    {
        std::lock_guard guard(window->lock);
        // The exact list shows that nothing was lost, repeated or put out of order.
        EXPECT_EQ(window->positions, (std::vector<std::intptr_t>{25, 50, 75, 100}));
    }
    controller.close();
    ASSERT_TRUE(h.closed.wait_for(5s));
    controller.stop();
    EXPECT_FALSE(controller.is_running());
    // Closing from the controller's side must not look like a cancel by the user.
    EXPECT_FALSE(h.sink.called);
}

TEST(ProgressController, CancelledWindowStillClosesCleanly) {
    Handshake h;
    ProgressWindowController controller(platform::no_window, "c", "l", h.started, h.closed,
                                        h.factory());
    controller.set_cancel_sink(h.sink);
    controller.set_visible_event(h.visible);
    ASSERT_TRUE(controller.start());
    ASSERT_TRUE(h.started.wait_for(5s));
    controller.show();
    ASSERT_TRUE(h.visible.wait_for(5s));
    h.window->cancel();
    // The window tells the sink before cancel returns, so no wait is needed.
    EXPECT_TRUE(h.sink.called);
    controller.set_percent(50); // goes nowhere
    controller.close();
    // The closed event must come even though the window had already ended by itself.
    ASSERT_TRUE(h.closed.wait_for(5s));
}

TEST(ProgressController, NoWindowStillReportsVisible) {
    platform::AutoResetEvent started, closed, visible;
    // The factory makes no window, so nothing on the window's side can set the visible event. The
    // controller has to, or a caller waiting for it would be held up.
    ProgressWindowController controller(platform::no_window, "c", "l", started, closed,
                                        [](const ProgressWindowSetup&) { return nullptr; });
    controller.set_visible_event(visible);
    ASSERT_TRUE(controller.start());
    ASSERT_TRUE(started.wait_for(5s));
    controller.show();
    EXPECT_TRUE(visible.wait_for(5s));
    controller.close();
    EXPECT_TRUE(closed.wait_for(5s));
}

struct LineCase {
    const char* name;
    TerminalProgressWindow::Progress progress;
    std::size_t columns;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TerminalLine : public testing::TestWithParam<LineCase> {};

TEST_P(TerminalLine, FitsTheWidth) {
    const LineCase& c = GetParam();
    const std::string line =
        TerminalProgressWindow::render_line("Converting to PDF format", c.progress, c.columns);
    EXPECT_EQ(line, c.line);
    // One column stays free: a line for 80 columns has at most 79 characters.
    EXPECT_LT(line.size(), c.columns);
}

// The bar takes what the other parts leave. In the wide case 25 characters of caption and space, 3
// of brackets and space and 25 of figures leave 26 cells out of 79, and 37% of 26 is 9.62, so 9
// are filled. As the width shrinks the caption goes first; at 24 columns the bar and the time left
// are gone as well. The time 3723 seconds is 1:02:03.
INSTANTIATE_TEST_SUITE_P(
    Widths, TerminalLine,
    testing::Values(
        LineCase{"wide",
                 {37, 3, 8, std::chrono::seconds(95)},
                 80,
                 "Converting to PDF format [#########-----------------] 37%  3/8 pages  1:35 left"},
        LineCase{"hours_left",
                 {1, 1, 300, std::chrono::seconds(3723)},
                 80,
                 "Converting to PDF format [----------------------] 1%  1/300 pages  1:02:03 left"},
        LineCase{"no_pages_known",
                 {50, 0, 0, std::nullopt},
                 50,
                 "Converting to PDF format [#########---------] 50%"},
        LineCase{"narrow_drops_the_caption",
                 {50, 4, 8, std::nullopt},
                 30,
                 "[######------] 50%  4/8 pages"},
        LineCase{"too_narrow_for_a_bar", {50, 4, 8, std::chrono::seconds(5)}, 24, "50%  4/8 pages"},
        LineCase{"over_100_fills_the_bar", {250, 0, 0, std::nullopt}, 20, "[############] 250%"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the window wrote to the terminal behind `master`.
std::string drained(int master) {
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    char buffer[512];
    // The slave end is still open, so a blocking read would wait for more once everything is read.
    // Without blocking it returns -1 and the loop ends.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    return seen;
}

TEST(TerminalProgressWindow, DrawsOnATerminalOnly) {
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 24;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    platform::AutoResetEvent visible;
    ProgressWindowSetup setup{platform::no_window, "Converting to PDF format", "Processing file(s)",
                              &visible, nullptr};
    {
        // The descriptor stays the test's own: it is closed below, after the window is gone.
        TerminalProgressWindow window(setup, slave);
        window.open();
        // A wait of 0 ms passes only if open has set the event before returning. The wait also
        // resets it, so the same event can be checked afresh for the pipe.
        EXPECT_TRUE(visible.wait_for(0ms));
        ASSERT_TRUE(platform::post_message(window.handle(), um_progress_position(),
                                           progress_wparam({5, 12}), 42));
        EXPECT_EQ(window.position(), 42u);
        window.end();
        EXPECT_TRUE(window.has_ended());
        // After end the handle no longer takes messages, so 43 must be refused.
        EXPECT_FALSE(platform::post_message(window.handle(), um_progress_position(), 0, 43));
    }
    const std::string seen = drained(master);
    EXPECT_NE(seen.find("Converting to PDF format ["), std::string::npos) << seen;
    EXPECT_NE(seen.find("42%  5/12 pages"), std::string::npos) << seen;
    // Every line fits the terminal's 100 columns.
    std::size_t from = 0;
    // A drawn line runs from one carriage return to the next return or newline. The erase sequence
    // at its end takes no columns and is cut off before measuring. If no further return follows,
    // the length is too large for the text and substr stops at its end.
    for (std::size_t at; (at = seen.find('\r', from)) != std::string::npos; from = at + 1) {
        const std::size_t next = seen.find_first_of("\r\n", at + 1);
        const std::string drawn = seen.substr(at + 1, next - at - 1);
        EXPECT_LT(drawn.substr(0, drawn.find("\x1b[K")).size(), 100u) << drawn;
    }
    ::close(master);
    ::close(slave);

    // Not a terminal: nothing drawn, still visible at once.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    {
        TerminalProgressWindow window(setup, pipe_ends[1]);
        window.open();
        EXPECT_TRUE(visible.wait_for(0ms));
        ASSERT_TRUE(platform::post_message(window.handle(), um_progress_position(),
                                           progress_wparam({5, 12}), 42));
    }
    ::close(pipe_ends[1]);
    char buffer[64];
    // The window and the write end are gone by now, so 0 means end of file with nothing written.
    // Any drawn byte would make the count positive.
    EXPECT_EQ(::read(pipe_ends[0], buffer, sizeof buffer), 0);
    ::close(pipe_ends[0]);
}

TEST(TerminalProgressWindow, SmallJobsStayQuietUnlessAsked) {
    struct Case {
        const char* name;
        std::uint32_t min_pages;
        std::uint32_t pages;
        bool drawn;
    };
    // The total must exceed the minimum: with 3, a job of 3 pages stays quiet and one of 4 is
    // drawn. A minimum of 0 draws even 2 pages.
    const Case cases[] = {
        {"asked_for", 0, 2, true}, {"few_pages", 3, 3, false}, {"more_pages", 3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        {
            TerminalProgressWindow window(
                ProgressWindowSetup{platform::no_window, "c", "l", nullptr, nullptr}, slave,
                c.min_pages);
            window.open();
            ASSERT_TRUE(platform::post_message(window.handle(), um_progress_position(),
                                               progress_wparam({1, c.pages}), 50));
        }
        // Read after the window's scope has ended, so whatever its destructor writes is covered
        // too.
        EXPECT_EQ(drained(master).find("50%") != std::string::npos, c.drawn);
        ::close(master);
        ::close(slave);
    }
}

// Both counts share one wparam. Unequal values show that they are not swapped, and the largest
// 32-bit value in both shows that neither is cut off or spills into the other.
TEST(ProgressPages, TravelInWparam) {
    for (const ProgressPages pages :
         {ProgressPages{0, 0}, ProgressPages{3, 8}, ProgressPages{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        const ProgressPages back = progress_pages(progress_wparam(pages));
        EXPECT_EQ(back.done, pages.done);
        EXPECT_EQ(back.total, pages.total);
    }
}

} // namespace
