#include "platform/atomic_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

struct WholeFileCase {
    const char* name;
    std::string content;
};

std::string mixed_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) % 256);
    return bytes;
}

class ReadWholeFile : public testing::TestWithParam<WholeFileCase> {};

// A file comes back byte for byte, whatever its size and bytes.
TEST_P(ReadWholeFile, GivesEveryByte) {
    TempDir dir;
    write_text(dir / "f", GetParam().content);
    std::string content = "left from before";
    ASSERT_TRUE(read_whole_file(dir / "f", content));
    EXPECT_EQ(content, GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Contents, ReadWholeFile,
                         testing::Values(WholeFileCase{"empty", ""}, WholeFileCase{"one", "a"},
                                         WholeFileCase{"nul_and_high_bytes", mixed_bytes(1000)},
                                         WholeFileCase{"large", mixed_bytes(300000)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that states no size (the system's own files) is read to its end all the same; what
// is no file leaves the content as it was.
TEST(ReadWholeFile, FileWithoutSizeAndNoFile) {
    std::string content;
    ASSERT_TRUE(read_whole_file("/proc/self/status", content));
    EXPECT_NE(content.find("Name:"), std::string::npos);
    TempDir dir;
    content = "kept";
    EXPECT_FALSE(read_whole_file(dir.path(), content));
    EXPECT_FALSE(read_whole_file(dir / "missing", content));
    EXPECT_EQ(content, "kept");
}

} // namespace
