// The PNG row predictor: every row it gives back is undone by the PNG reconstruction that a
// PDF reader applies for /Predictor 15, and it picks the filter that trying each of the five
// in turn picks (smallest sum of the filtered bytes as signed values, the first on a tie),
// also for a row no wider than one pixel and for a single row.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "pdf/png_predictor.hpp"

namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

int predicted(int type, int left, int above, int upper_left) {
    switch (type) {
    case 1:
        return left;
    case 2:
        return above;
    case 3:
        return (left + above) / 2;
    case 4:
        return paeth(left, above, upper_left);
    default:
        return 0;
    }
}

// The filter a five-way trial picks for `row` after `previous`.
int tried_choice(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& previous,
                 std::size_t bpp) {
    int best = 0;
    long best_sum = -1;
    for (int type = 0; type < 5; ++type) {
        long sum = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upper_left = i >= bpp ? previous[i - bpp] : 0;
            const auto out =
                static_cast<std::int8_t>(row[i] - predicted(type, left, previous[i], upper_left));
            sum += std::abs(out);
        }
        if (best_sum < 0 || sum < best_sum) {
            best_sum = sum;
            best = type;
        }
    }
    return best;
}

// The reconstruction a reader applies to one filtered row (led by its type byte).
std::vector<std::uint8_t> reconstruct(std::span<const std::uint8_t> filtered,
                                      const std::vector<std::uint8_t>& previous, std::size_t bpp) {
    std::vector<std::uint8_t> row(filtered.size() - 1);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upper_left = i >= bpp ? previous[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(filtered[i + 1] +
                                           predicted(filtered[0], left, previous[i], upper_left));
    }
    return row;
}

struct PredictorCase {
    const char* name;
    std::size_t bpp;
    Rows rows;
};

void PrintTo(const PredictorCase& c, std::ostream* out) { *out << c.name; }

Rows noise(std::size_t width, std::size_t height, unsigned seed) {
    Rows rows(height, std::vector<std::uint8_t>(width));
    for (auto& row : rows)
        for (auto& value : row) {
            seed = seed * 1103515245u + 12345u;
            value = static_cast<std::uint8_t>(seed >> 16);
        }
    return rows;
}

Rows ramp(std::size_t width, std::size_t height, int across, int down) {
    Rows rows(height, std::vector<std::uint8_t>(width));
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            rows[y][x] = static_cast<std::uint8_t>(static_cast<int>(x) * across +
                                                   static_cast<int>(y) * down);
    return rows;
}

const PredictorCase predictor_cases[] = {
    {"grey_one_pixel_wide", 1, {{10}, {20}, {30}, {200}, {0}, {255}}},
    {"rgb_one_pixel_wide", 3, {{10, 20, 30}, {12, 22, 32}, {250, 3, 128}}},
    {"grey_single_row", 1, {{0, 5, 10, 15, 20, 25, 30}}},
    {"rgb_single_row", 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
    {"all_zero", 3, Rows(3, std::vector<std::uint8_t>(9, 0))},
    {"all_white", 1, Rows(3, std::vector<std::uint8_t>(6, 255))},
    {"ramp_across", 1, ramp(40, 4, 3, 0)},
    {"ramp_down", 3, ramp(60, 4, 0, 7)},
    {"ramp_both", 3, ramp(60, 5, 5, 9)},
    {"noise_grey", 1, noise(33, 9, 7)},
    {"noise_rgb", 3, noise(99, 9, 11)},
};

class PngPredictorTest : public testing::TestWithParam<PredictorCase> {};

TEST_P(PngPredictorTest, RowsComeBackAndTheChoiceIsTheFiveWayOne) {
    const PredictorCase& c = GetParam();
    const std::size_t row_bytes = c.rows.front().size();
    pdf::PngPredictor predictor(row_bytes, static_cast<int>(c.bpp));
    std::vector<std::uint8_t> previous(row_bytes, 0);
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        const std::span<const std::uint8_t> filtered = predictor.filter(c.rows[y].data());
        ASSERT_EQ(filtered.size(), row_bytes + 1) << "row " << y;
        EXPECT_EQ(filtered[0], tried_choice(c.rows[y], previous, c.bpp)) << "row " << y;
        EXPECT_EQ(reconstruct(filtered, previous, c.bpp), c.rows[y]) << "row " << y;
        previous = c.rows[y];
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PngPredictorTest, testing::ValuesIn(predictor_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above reaches every one of the five filters, so each is undone once at least.
TEST(PngPredictorCases, EveryFilterIsChosenSomewhere) {
    std::set<int> chosen;
    for (const PredictorCase& c : predictor_cases) {
        std::vector<std::uint8_t> previous(c.rows.front().size(), 0);
        for (const auto& row : c.rows) {
            chosen.insert(tried_choice(row, previous, c.bpp));
            previous = row;
        }
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2, 3, 4}));
}

} // namespace
