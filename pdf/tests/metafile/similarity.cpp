/*
 * Scores two rasters by laying one grid over both, whatever their sizes, and comparing the mean
 * colours of matching cells. The grid takes its shape from the first raster, so the second is in
 * effect stretched onto it. Differences and ink are summed over the cells and become a single
 * score at the end.
 */
#include "pdf/tests/metafile/similarity.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace emf_testing {

namespace {

// Mean colour of the part of `r` that the grid cell (cx, cy) of a w × h grid covers.
std::array<double, 3> cell_mean(const Raster& r, int cx, int cy, int w, int h) {
    const int x0 = static_cast<int>(std::floor(static_cast<double>(cx) * r.width / w));
    // At least one pixel wide, so a raster narrower than the grid still colours its cells: with 10
    // pixels over 24 columns, cell 1 runs from floor(0.42) = 0 to max(1, 0) = 1.
    const int x1 =
        std::max(x0 + 1, static_cast<int>(std::floor(static_cast<double>(cx + 1) * r.width / w)));
    const int y0 = static_cast<int>(std::floor(static_cast<double>(cy) * r.height / h));
    const int y1 =
        std::max(y0 + 1, static_cast<int>(std::floor(static_cast<double>(cy + 1) * r.height / h)));
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int y = y0; y < std::min(y1, r.height); ++y) {
        for (int x = x0; x < std::min(x1, r.width); ++x) {
            const auto c = r.at(x, y);
            sum[0] += c.red;
            sum[1] += c.green;
            sum[2] += c.blue;
            ++n;
        }
    }
    for (double& s : sum) {
        // An empty raster leaves a cell without pixels; it then counts as white paper.
        s = n ? s / n : 255;
    }
    return sum;
}

} // namespace

double similarity(const Raster& a, const Raster& b, int cells_on_long_side) {
    const double aspect = a.height > 0 ? static_cast<double>(a.width) / a.height : 1;
    const int w = aspect >= 1
                      ? cells_on_long_side
                      : std::max(1, static_cast<int>(std::lround(cells_on_long_side * aspect)));
    const int h = aspect >= 1
                      ? std::max(1, static_cast<int>(std::lround(cells_on_long_side / aspect)))
                      : cells_on_long_side;
    double difference = 0, ink_a = 0, ink_b = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto ca = cell_mean(a, x, y, w, h);
            const auto cb = cell_mean(b, x, y, w, h);
            for (int c = 0; c < 3; ++c) {
                difference += std::abs(ca[c] - cb[c]);
                ink_a += 255 - ca[c];
                ink_b += 255 - cb[c];
            }
        }
    }
    const double ink = std::max(ink_a, ink_b);
    // Equal pictures that do not overlap differ by the ink of both, 1 − 2 = −1, hence the floor at
    // 0.
    return ink <= 0 ? 1.0 : std::max(0.0, 1.0 - difference / ink);
}

} // namespace emf_testing
