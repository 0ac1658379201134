#include "pdf/object_offsets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t gib4 = std::uint64_t{1} << 32;

// One step: `add` objects are added, then object `index` is given `offset` (none when add > 0).
struct Step {
    std::size_t add = 0;
    std::size_t index = 0;
    std::uint64_t offset = 0;
};

struct OffsetsCase {
    const char* name;
    std::vector<Step> steps;
};

class ObjectOffsetsCases : public ::testing::TestWithParam<OffsetsCase> {};

// Each start reads back as it was set, in any order of setting, before and after a start past
// 4 GiB; objects not set read 0.
TEST_P(ObjectOffsetsCases, GivesBackEachStart) {
    pdf::ObjectOffsets offsets;
    std::vector<std::uint64_t> want;
    for (const Step& step : GetParam().steps) {
        for (std::size_t i = 0; i < step.add; ++i) {
            offsets.add();
            want.push_back(0);
        }
        if (step.add == 0) {
            offsets.set(step.index, step.offset);
            want[step.index] = step.offset;
        }
        ASSERT_EQ(offsets.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(offsets[i], want[i]) << i;
    }
    std::vector<std::uint64_t> walked;
    offsets.for_each([&](std::uint64_t offset) { walked.push_back(offset); });
    EXPECT_EQ(walked, want);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ObjectOffsetsCases,
    ::testing::Values(
        OffsetsCase{"empty", {}},
        OffsetsCase{"small_file", {{3}, {0, 1, 15}, {0, 0, 9}, {0, 2, 700}}},
        OffsetsCase{"last_start_below_4_gib", {{2}, {0, 0, 15}, {0, 1, gib4 - 1}}},
        OffsetsCase{"first_start_past_4_gib",
                    {{3}, {0, 0, 15}, {0, 2, gib4 - 20}, {0, 1, gib4}, {1}, {0, 3, gib4 + 9}}},
        OffsetsCase{"reserved_early_written_late",
                    {{2}, {0, 1, 15}, {500}, {0, 300, gib4 + 1}, {0, 0, 9'999'999'999}}},
        OffsetsCase{"many_blocks", {{1000}, {0, 999, 123456}, {0, 0, 15}, {0, 513, 77}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
