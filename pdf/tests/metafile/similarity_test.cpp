// The similarity measure that compares the player with the independent renderer: what the
// default bar of 0.6 lets through and what it catches.

#include "pdf/tests/metafile/similarity.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace emf_testing {
namespace {

// A white 300 × 200 raster with a red "L" (a tall bar and a foot), drawn through `where`,
// which maps each pixel to the one of the original picture it shows (or none).
Raster picture(const std::function<bool(int, int, int&, int&)>& where, metafile::Rgb ink) {
    Raster r;
    r.width = 300;
    r.height = 200;
    // Three bytes per pixel, all white, so pixels that `where` rejects or that lie outside the L
    // stay blank.
    r.rgb.assign(300 * 200 * 3, 255);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            int ox = 0, oy = 0;
            if (!where(x, y, ox, oy)) {
                continue;
            }
            // The two boxes share the lower left corner, so the L holds 6400 + 6400 − 1600 = 11200
            // pixels, the ink that the variants below are weighed against. Source coordinates
            // outside the picture, even negative ones, match neither box and stay white.
            const bool in_l = (ox >= 40 && ox < 80 && oy >= 20 && oy < 180) ||
                              (ox >= 40 && ox < 200 && oy >= 140 && oy < 180);
            if (in_l) {
                std::uint8_t* p = &r.rgb[(static_cast<std::size_t>(y) * 300 + x) * 3];
                p[0] = ink.red;
                p[1] = ink.green;
                p[2] = ink.blue;
            }
        }
    }
    return r;
}

// The identity mapping in red. It stands ahead of the suite in the same file, so it is built
// before the values that copy it.
const Raster original = picture(
    [](int x, int y, int& ox, int& oy) {
        ox = x;
        oy = y;
        return true;
    },
    {255, 0, 0});

struct Variant {
    const char* name;
    Raster raster;
    // Whether the score against `original` must reach 0.6.
    bool passes;
};

// GoogleTest finds this through argument-dependent lookup and prints the name instead of the bytes
// of the struct.
void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

class Similarity : public testing::TestWithParam<Variant> {};

TEST_P(Similarity, DefaultBarSeparatesAgreementFromFaults) {
    // The original goes first, so its 3 : 2 shape sets the grid: 24 × 16 cells by default.
    const double score = similarity(original, GetParam().raster);
    EXPECT_EQ(score >= 0.6, GetParam().passes) << score;
}

INSTANTIATE_TEST_SUITE_P(Variants, Similarity,
                         testing::Values(Variant{"Same", original, true},
                                         Variant{"ThinnerStrokes",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         // Every tenth column shows the source 100 pixels
                                                         // further right, which cuts thin white lines into
                                                         // the L. About 880 pixels are lost and 160 appear to
                                                         // its left, so the score stays near 1 − 1040/11200 ≈
                                                         // 0.91.
                                                         ox = x + (x % 10 == 0 ? 100 : 0);
                                                         oy = y;
                                                         return true;
                                                     },
                                                     {255, 0, 0}),
                                                 true},
                                         Variant{"FootMissing",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         ox = x;
                                                         oy = y;
                                                         // Drops 120 × 40 = 4800 of the 11200 pixels and
                                                         // leaves about 0.57. This is the variant nearest to
                                                         // the bar, so a change to the L or the grid can tip
                                                         // it.
                                                         return x < 80;
                                                     },
                                                     {255, 0, 0}),
                                                 false},
                                         Variant{"ShiftedRight",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         // The shift exceeds the upright's width of 40, so
                                                         // the uprights do not overlap. Lost and added pixels
                                                         // come to about 13200, more than the ink of 11200,
                                                         // and the score stops at 0.
                                                         ox = x - 45;
                                                         oy = y;
                                                         return true;
                                                     },
                                                     {255, 0, 0}),
                                                 false},
                                         Variant{"Mirrored",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         // 299 is the last column. The upright lands on
                                                         // columns 220 to 259 and just part of the foot still
                                                         // overlaps, which again gives 0.
                                                         ox = 299 - x;
                                                         oy = y;
                                                         return true;
                                                     },
                                                     {255, 0, 0}),
                                                 false},
                                         Variant{"UpsideDown",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         ox = x;
                                                         // The upright spans rows 20 to 179 and maps onto
                                                         // itself; the foot moves to rows 20 to 59. With 4800
                                                         // pixels lost and 4800 added, about 0.14 is left.
                                                         oy = 199 - y;
                                                         return true;
                                                     },
                                                     {255, 0, 0}),
                                                 false},
                                         Variant{"WrongColour",
                                                 picture(
                                                     [](int x, int y, int& ox, int& oy) {
                                                         // The shape is unchanged, so colour alone decides:
                                                         // red against blue differs by 255 + 0 + 255 = 510
                                                         // per pixel, as much as the ink of either, which
                                                         // gives 0.
                                                         ox = x;
                                                         oy = y;
                                                         return true;
                                                     },
                                                     {0, 0, 255}),
                                                 false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace emf_testing
