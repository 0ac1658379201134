#include "metafile/device_context.hpp"

#include <algorithm>
#include <cmath>

namespace metafile {

void DeviceContext::set_map_mode(int mode, const DeviceMetrics& metrics) {
    // Millimetres per logical unit of the fixed modes.
    double mm = 0;
    switch (mode) {
    case map_mode::text:
        map_mode = mode;
        window_ext = {1, 1};
        viewport_ext = {1, 1};
        return;
    case map_mode::lometric:
    case map_mode::isotropic:
        mm = 0.1;
        break;
    case map_mode::himetric:
        mm = 0.01;
        break;
    case map_mode::loenglish:
        mm = 0.254;
        break;
    case map_mode::hienglish:
        mm = 0.0254;
        break;
    case map_mode::twips:
        mm = 25.4 / 1440;
        break;
    case map_mode::anisotropic:
        map_mode = mode; // keeps the extents of the mode before
        return;
    default:
        return;
    }
    map_mode = mode;
    // The metric and English modes, and the isotropic mode's starting extents: y grows upwards.
    window_ext = {1, 1};
    viewport_ext = {mm * metrics.pixels_per_mm_x, -mm * metrics.pixels_per_mm_y};
}

void DeviceContext::set_window_ext(double cx, double cy) {
    if (cx == 0 || cy == 0 || !std::isfinite(cx) || !std::isfinite(cy)) {
        return;
    }
    if (map_mode == map_mode::isotropic || map_mode == map_mode::anisotropic) {
        window_ext = {cx, cy};
    }
}

void DeviceContext::set_viewport_ext(double cx, double cy) {
    if (cx == 0 || cy == 0 || !std::isfinite(cx) || !std::isfinite(cy)) {
        return;
    }
    if (map_mode == map_mode::isotropic || map_mode == map_mode::anisotropic) {
        viewport_ext = {cx, cy};
    }
}

Matrix DeviceContext::page_to_device() const noexcept {
    double sx = viewport_ext.x / window_ext.x;
    double sy = viewport_ext.y / window_ext.y;
    if (map_mode == map_mode::isotropic) {
        // Both axes take the smaller scale; the signs stay.
        const double s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
    }
    return {sx, 0, 0, sy, viewport_org.x - window_org.x * sx, viewport_org.y - window_org.y * sy};
}

} // namespace metafile
