#pragma once

#include "converter/engine/progress_window.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

namespace engine {

// A progress window for a terminal: one line with the caption, a bar, the percentage, the
// pages done of all pages and the time left, redrawn in place on `fd` (standard error by
// default) as the conversion goes on, and fitted to the terminal's width at every redraw.
// When `fd` is not a terminal nothing is drawn, but the window still behaves as one (it
// reports itself visible and takes the progress messages), so a conversion never waits on it.
// With `min_pages` above 0 the line is drawn only for jobs of more pages than that.
class TerminalProgressWindow final : public ProgressWindow, private platform::MessageTarget {
public:
    explicit TerminalProgressWindow(ProgressWindowSetup setup, int fd = 2,
                                    std::uint32_t min_pages = 0);
    ~TerminalProgressWindow() override;

    void open() override;
    platform::WindowHandle handle() const override;
    void end() override;
    bool has_ended() const override;

    // The percentage last shown.
    std::uint32_t position() const;

    // What one line shows.
    struct Progress {
        std::uint32_t percent = 0;
        std::uint32_t pages_done = 0;
        std::uint32_t pages_total = 0; // 0: not known, no page count shown
        std::optional<std::chrono::seconds> left;
    };
    // The line for `progress`, at most `columns` - 1 characters wide (the last column stays
    // free, so that the terminal never wraps it). Narrow terminals lose the caption first,
    // then the bar.
    static std::string render_line(std::string_view caption, const Progress& progress,
                                   std::size_t columns);

    // A factory that makes these windows on standard error, drawing only for jobs of more than
    // `min_pages` pages (every job with 0).
    static ProgressWindowFactory factory(std::uint32_t min_pages = 0);

private:
    bool accept(const platform::Message& message) override;
    void draw_locked();

    ProgressWindowSetup setup_;
    int fd_;
    std::uint32_t min_pages_;
    bool terminal_;
    mutable std::mutex lock_;
    platform::WindowHandle handle_ = platform::no_window;
    Progress progress_;
    std::chrono::steady_clock::time_point opened_;
    bool drawn_ = false;
    bool ended_ = false;
};

} // namespace engine
