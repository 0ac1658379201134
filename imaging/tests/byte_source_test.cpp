// Reads of a file source: small reads served from a block read ahead give the file's bytes
// wherever the reads fall against the block's ends.
#include "imaging/byte_source.hpp"
#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace {

using imaging::FileSource;
// Taken from the class, so the reads below stay placed around the block ends if the sizes change.
constexpr std::uint64_t block = FileSource::block_size;
constexpr std::uint64_t small = FileSource::small_read;
constexpr std::uint64_t first = FileSource::first_block_size;

// i * 7 alone repeats every 256 bytes. The i / 251 term shifts each repetition, so data from a
// wrong offset shows: byte 0 is 0, while byte 256 is (1792 + 1) % 256 = 1.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
    return bytes;
}

// The stream closes on return, so the bytes are in the file before a source opens it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct ReadSequence {
    const char* name;
    // Carried out in this order on one source, because what an earlier read left in memory decides
    // how the next is served.
    std::vector<std::pair<std::uint64_t, std::size_t>> reads; // offset, count
};

class FileSourceReads : public testing::TestWithParam<ReadSequence> {};

TEST_P(FileSourceReads, GiveTheFilesBytes) {
    const testing_support::TempDir dir;
    // The extra 1000 bytes make the last block a partial one; the cases near the end count on this
    // number.
    const std::size_t size = 3 * block + 1000;
    const std::vector<std::uint8_t> bytes = pattern(size);
    write_file(dir / "data", bytes);
    FileSource source((dir / "data").string());
    ASSERT_EQ(source.size(), size);
    for (const auto& [offset, count] : GetParam().reads) {
        SCOPED_TRACE(testing::Message() << "read of " << count << " at " << offset);
        std::vector<std::uint8_t> got(count, 0xEE);
        const std::ptrdiff_t n = source.read_at(offset, got.data(), count);
        // A read past the end is cut short: 100 bytes at 3 * block + 996 give 4. The offset is
        // compared first because the unsigned subtraction would wrap around for offsets beyond the
        // size.
        const std::size_t expected =
            offset >= size ? 0 : std::min<std::uint64_t>(count, size - offset);
        ASSERT_EQ(n, static_cast<std::ptrdiff_t>(expected));
        got.resize(expected);
        // The offset is capped at the size so that the iterator stays within the vector for reads
        // such as the one at 4 * block, where nothing is left to compare.
        EXPECT_TRUE(std::equal(
            got.begin(), got.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, size))));
    }
}

// Reads such as 8 bytes at block - 4 straddle a block end and need bytes from both sides, while
// those larger than small_read mix with small ones to check that neither disturbs the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSourceReads,
    testing::Values(
        ReadSequence{
            "SmallReadsForwardAcrossBlocks",
            {{0, 8}, {8, 2}, {100, small}, {block - 4, 8}, {block + 4, 2}, {2 * block - 1, 2}}},
        ReadSequence{"SmallReadsBackwardsAndRepeated",
                     {{2 * block, 16}, {block, 16}, {block, 16}, {8, 4}, {2 * block + 8, 4}}},
        ReadSequence{"LargeReadsInsideAndOutsideTheBlock",
                     {{0, 2}, {10, 2 * small}, {block / 2, block}, {3, 3 * block}, {5, 1}}},
        ReadSequence{"ReadsAtAndPastTheEnd",
                     {{3 * block + 990, 4},
                      {3 * block + 996, 100},
                      {3 * block + 1000, 1},
                      {4 * block, 8},
                      {3 * block + 500, 2 * block}}},
        ReadSequence{"PastTheSmallFirstBlock",
                     {{0, 8}, {first - 4, 8}, {first + 100, small}, {4, 4}, {first - 1, 1}}},
        ReadSequence{"SmallReadEndingInTheNextBlock",
                     {{0, 1}, {block - 1, small}, {block + small, 1}}}),
    [](const testing::TestParamInfo<ReadSequence>& info) { return std::string(info.param.name); });

TEST(FileSource, AFileCutAfterOpeningGivesFewerBytesNotOthers) {
    const testing_support::TempDir dir;
    const std::vector<std::uint8_t> bytes = pattern(2 * block);
    write_file(dir / "data", bytes);
    FileSource source((dir / "data").string());
    // The source was opened at the full length, so the size it saw then no longer tells how much
    // can be read.
    std::filesystem::resize_file(dir / "data", 100);

    std::vector<std::uint8_t> got(16, 0xEE);
    // Only bytes 90 to 99 remain, hence 10 of the 16 requested.
    EXPECT_EQ(source.read_at(90, got.data(), got.size()), 10);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, bytes.begin() + 90));
    EXPECT_EQ(source.read_at(block, got.data(), got.size()), 0);
    // Four bytes are left from offset 96, and read_exact must report failure when it cannot
    // deliver all 8.
    EXPECT_FALSE(source.read_exact(96, got.data(), 8));
}

} // namespace
