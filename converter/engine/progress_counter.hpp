#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace engine {

// The percentage of a conversion: pixels done over all pixels, truncated, sent only when it
// rises above the last one sent. When the pages hold no pixels at all, the percentage follows
// the number of pages instead.
class ProgressCounter {
public:
    ProgressCounter(double total_pixels, std::size_t total_frames) noexcept
        : total_pixels_(total_pixels), total_frames_(total_frames) {}

    // Counts one finished page of `pixel_count` pixels. Gives the percentage to send, or
    // nullopt when it is not above the last one sent.
    std::optional<std::uint32_t> advance(double pixel_count) noexcept;

    double done_pixels() const noexcept { return done_pixels_; }
    std::size_t done_frames() const noexcept { return done_frames_; }
    std::size_t total_frames() const noexcept { return total_frames_; }
    std::uint32_t last_percent() const noexcept { return last_percent_; }

private:
    double total_pixels_;
    std::size_t total_frames_;
    double done_pixels_ = 0.0;
    std::size_t done_frames_ = 0;
    std::uint32_t last_percent_ = 0;
};

} // namespace engine
