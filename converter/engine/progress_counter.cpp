/*
 * Turns finished pages into a rising percentage, measured in pixels or, when the pixel total is
 * not positive, in pages.
 */
#include "converter/engine/progress_counter.hpp"

namespace engine {

std::optional<std::uint32_t> ProgressCounter::advance(double pixel_count) noexcept {
    done_pixels_ += pixel_count;
    ++done_frames_;
    double fraction = 0.0;
    if (total_pixels_ > 0.0)
        fraction = done_pixels_ * 100.0 / total_pixels_;
    else if (total_frames_ > 0)
        fraction = static_cast<double>(done_frames_) * 100.0 / static_cast<double>(total_frames_);
    // Negated so that NaN, which fails every comparison, is turned away too.
    if (!(fraction >= 0.0))
        return std::nullopt;
    // Capped first, since converting a double beyond 32 bits is undefined.
    const auto percent = static_cast<std::uint32_t>(fraction > 4.0e9 ? 4.0e9 : fraction);
    if (percent <= last_percent_)
        return std::nullopt;
    last_percent_ = percent;
    return percent;
}

} // namespace engine
