#pragma once

#include <cstdint>

namespace ui {

// What the status bar shows of the picture in the preview; posted to the main window as the
// lparam of UM_STATUS_INFO (a new StatusInfo, taken over by the window).
struct StatusInfo {
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0; // pixels
    int frames = 1;           // at least 1
    int bits_per_pixel = 0;
};

} // namespace ui
