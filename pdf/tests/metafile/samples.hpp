/*
 * Lets a test state the colours it expects at chosen pixels of a rendered page. expect_samples
 * looks up each Sample in a Raster and compares it through close_to, channel by channel. A
 * mismatch is a non-fatal expectation, so one run reports every wrong pixel with its place and
 * both colours.
 */
#pragma once

#include "metafile/tests/record_writer.hpp"
#include "pdf/tests/metafile/render.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace emf_testing {

inline constexpr metafile::Rgb white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0},
    green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};

// The colour expected at one pixel of a 72-dpi rendering (one pixel per device pixel).
struct Sample {
    int x;
    int y;
    metafile::Rgb colour;
};

inline bool close_to(metafile::Rgb a, metafile::Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// With the default tolerance, a channel expected at 255 passes from 207 up, and one expected at 0
// passes up to 48.
inline void expect_samples(const Raster& raster, const std::vector<Sample>& samples,
                           int tolerance = 48) {
    for (const Sample& s : samples) {
        const metafile::Rgb got = raster.at(s.x, s.y);
        EXPECT_TRUE(close_to(got, s.colour, tolerance))
            << "at (" << s.x << ", " << s.y << "): got " << int(got.red) << "," << int(got.green)
            << "," << int(got.blue) << " want " << int(s.colour.red) << "," << int(s.colour.green)
            << "," << int(s.colour.blue);
    }
}

bool renderer_missing();

} // namespace emf_testing
