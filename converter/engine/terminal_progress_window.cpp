/*
 * Shows progress as a single terminal line that is redrawn in place. `open` registers the object
 * for messages and draws first, `accept` stores the values of each progress message and redraws,
 * and `end` finishes the line and unregisters. These calls may come from different threads, so the
 * changing state is kept under one lock.
 */
#include "converter/engine/terminal_progress_window.hpp"

#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

// Falls back to 80 columns when the query fails or reports a width of zero.
std::size_t terminal_columns(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// "0:35", "12:05", "1:02:03".
std::string clock_text(std::chrono::seconds left) {
    const long long total = left.count() < 0 ? 0 : left.count();
    const long long hours = total / 3600;
    // Whole hours are taken out of the minutes: 3723 seconds is 62 minutes, shown as 1:02:03.
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    return text;
}

} // namespace

TerminalProgressWindow::TerminalProgressWindow(ProgressWindowSetup setup, int fd,
                                               std::uint32_t min_pages)
    : setup_(std::move(setup)), fd_(fd), min_pages_(min_pages), terminal_(::isatty(fd) == 1) {}

TerminalProgressWindow::~TerminalProgressWindow() { end(); }

std::string TerminalProgressWindow::render_line(std::string_view caption, const Progress& progress,
                                                std::size_t columns) {
    // One column stays free so that the line does not wrap, as "\r" could not return to the start
    // of a wrapped line.
    const std::size_t width = columns > 1 ? columns - 1 : 0;
    std::vector<std::string> numbers{std::to_string(progress.percent) + "%"};
    if (progress.pages_total > 0)
        numbers.push_back(std::to_string(progress.pages_done) + "/" +
                          std::to_string(progress.pages_total) + " pages");
    if (progress.left)
        numbers.push_back(clock_text(*progress.left) + " left");
    const auto joined = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += (i == 0 ? "" : "  ") + numbers[i];
        return text;
    };
    const std::string all_numbers = joined(numbers.size());

    // The caption goes first when space runs short, then the bar, then the numbers from the
    // last.
    constexpr std::size_t least_bar = 10;
    // Tries with the caption, then without. With 80 columns, the caption "Job" and only "50%" to
    // show, 10 of the 79 characters are fixed and the bar gets 69, of which 34 are filled.
    for (const std::string& head : {std::string(caption) + " ", std::string()}) {
        const std::size_t fixed = head.size() + 3 + all_numbers.size(); // "[", "] "
        if (fixed + least_bar > width)
            continue;
        const std::size_t bar = width - fixed;
        // Capped so that `filled` cannot exceed `bar`, which would make the unsigned `bar -
        // filled` wrap round.
        const std::uint32_t shown = progress.percent > 100 ? 100 : progress.percent;
        const std::size_t filled = bar * shown / 100;
        std::string line = head + "[";
        line.append(filled, '#');
        line.append(bar - filled, '-');
        return line + "] " + all_numbers;
    }
    // No room for a bar: the time left is dropped first, then the page count. The percentage
    // stays, cut if even that is too wide.
    for (std::size_t count = numbers.size(); count > 1; --count)
        if (joined(count).size() <= width)
            return joined(count);
    return numbers.front().substr(0, width);
}

void TerminalProgressWindow::draw_locked() {
    if (!terminal_)
        return;
    // Keeps small jobs silent. The total is 0 until a message brings page counts, so with a
    // minimum set nothing is drawn before then.
    if (min_pages_ > 0 && progress_.pages_total <= min_pages_)
        return;
    Progress shown = progress_;
    const auto elapsed = std::chrono::steady_clock::now() - opened_;
    // At 0 percent the estimate would divide by zero, and in the first second it would rest on too
    // little time. 25 percent after 10 seconds gives 10 * 0.75 / 0.25 = 30 seconds left.
    if (shown.percent > 0 && shown.percent < 100 && elapsed >= std::chrono::seconds(1)) {
        const double fraction = shown.percent / 100.0;
        shown.left =
            std::chrono::duration_cast<std::chrono::seconds>(elapsed * (1.0 - fraction) / fraction);
    }
    // The closing escape sequence erases what a longer earlier line left to the right.
    const std::string line =
        "\r" + render_line(setup_.caption, shown, terminal_columns(fd_)) + "\x1b[K";
    [[maybe_unused]] const auto written = ::write(fd_, line.data(), line.size());
    drawn_ = true;
}

void TerminalProgressWindow::open() {
    // Registered outside our lock: a post holds the registry's lock and then takes ours.
    const platform::WindowHandle handle = platform::register_message_target(*this);
    {
        std::lock_guard guard(lock_);
        handle_ = handle;
        opened_ = std::chrono::steady_clock::now();
        draw_locked();
    }
    // Set even when nothing was drawn, so a thread waiting for the window is not held up by
    // redirected output or a small job.
    if (setup_.visible_event)
        setup_.visible_event->set();
}

platform::WindowHandle TerminalProgressWindow::handle() const {
    std::lock_guard guard(lock_);
    return handle_;
}

bool TerminalProgressWindow::accept(const platform::Message& message) {
    if (message.id != um_progress_position())
        return true;
    std::lock_guard guard(lock_);
    if (ended_)
        return true;
    progress_.percent = static_cast<std::uint32_t>(message.lparam);
    const ProgressPages pages = progress_pages(message.wparam);
    // A message without counts leaves the earlier ones standing.
    if (pages.total > 0) {
        progress_.pages_done = pages.done;
        progress_.pages_total = pages.total;
    }
    draw_locked();
    return true;
}

void TerminalProgressWindow::end() {
    platform::WindowHandle handle;
    {
        std::lock_guard guard(lock_);
        // A repeated call does nothing, so the destructor can call this after an explicit `end`.
        if (ended_)
            return;
        // Set under the lock, so a message that gets in later draws nothing after the final
        // newline.
        ended_ = true;
        handle = handle_;
        handle_ = platform::no_window;
        // Moves later output off the progress line; nothing is written if no line was drawn.
        if (drawn_) {
            const char newline = '\n';
            [[maybe_unused]] const auto written = ::write(fd_, &newline, 1);
        }
    }
    // Outside our lock: unregistering waits for a post in progress, which takes our lock.
    if (handle != platform::no_window)
        platform::unregister_message_target(handle);
}

bool TerminalProgressWindow::has_ended() const {
    std::lock_guard guard(lock_);
    return ended_;
}

std::uint32_t TerminalProgressWindow::position() const {
    std::lock_guard guard(lock_);
    return progress_.percent;
}

ProgressWindowFactory TerminalProgressWindow::factory(std::uint32_t min_pages) {
    // Descriptor 2 is standard error, which keeps the progress line out of standard output.
    // `min_pages` is captured by value, as the factory outlives this call.
    return [min_pages](const ProgressWindowSetup& setup) -> std::unique_ptr<ProgressWindow> {
        return std::make_unique<TerminalProgressWindow>(setup, 2, min_pages);
    };
}

} // namespace engine
