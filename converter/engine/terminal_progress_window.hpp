#pragma once

#include "converter/engine/progress_window.hpp"

#include <mutex>

namespace engine {

// A progress window for a terminal: one line with the caption, the label and a bar with the
// percentage, redrawn in place on `fd` (standard error by default) as the percentage rises.
// When `fd` is not a terminal nothing is drawn, but the window still behaves as one (it
// reports itself visible and takes the progress messages), so a conversion never waits on it.
class TerminalProgressWindow final : public ProgressWindow, private platform::MessageTarget {
public:
    explicit TerminalProgressWindow(ProgressWindowSetup setup, int fd = 2);
    ~TerminalProgressWindow() override;

    void open() override;
    platform::WindowHandle handle() const override;
    void end() override;
    bool has_ended() const override;

    // The percentage last shown, and the line that shows it (for tests and for drawing).
    std::uint32_t position() const;
    static std::string render_line(const std::string& caption, const std::string& label,
                                   std::uint32_t percent, std::size_t bar_width = 30);

    // A factory that makes these windows on standard error.
    static ProgressWindowFactory factory();

private:
    bool accept(const platform::Message& message) override;
    void draw_locked();

    ProgressWindowSetup setup_;
    int fd_;
    bool draws_;
    mutable std::mutex lock_;
    platform::WindowHandle handle_ = platform::no_window;
    std::uint32_t position_ = 0;
    bool ended_ = false;
};

} // namespace engine
