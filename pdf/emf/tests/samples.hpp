#pragma once

#include "pdf/emf/tests/render.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace emf_testing {

inline constexpr pdf::emf::Rgb white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0},
    green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};

// The colour expected at one pixel of a 72-dpi rendering (one pixel per device pixel).
struct Sample {
    int x;
    int y;
    pdf::emf::Rgb colour;
};

inline bool close_to(pdf::emf::Rgb a, pdf::emf::Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline void expect_samples(const Raster& raster, const std::vector<Sample>& samples,
                           int tolerance = 48) {
    for (const Sample& s : samples) {
        const pdf::emf::Rgb got = raster.at(s.x, s.y);
        EXPECT_TRUE(close_to(got, s.colour, tolerance))
            << "at (" << s.x << ", " << s.y << "): got " << int(got.red) << "," << int(got.green)
            << "," << int(got.blue) << " want " << int(s.colour.red) << "," << int(s.colour.green)
            << "," << int(s.colour.blue);
    }
}

// The fixtures' reference device: 1024 × 768 pixels on 320 × 240 mm, and a frame of
// 320 × 240 pixels at its corner.
inline constexpr int fixture_width = 320;
inline constexpr int fixture_height = 240;

bool renderer_missing();

} // namespace emf_testing
