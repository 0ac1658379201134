// The shared real-world metafiles: every one plays to its end or fails cleanly.

#include "pdf/emf/play_metafile.hpp"
#include "pdf/emf/tests/mini_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace emf_testing {
namespace {

namespace fs = std::filesystem;

const fs::path testdata = FOLIONIC_TESTDATA_DIR;

std::vector<fs::path> metafiles_under(const fs::path &folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".emf") {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Files whose picture is in EMF+ records alone (their EMF+ header lacks the dual flag).
const std::set<std::string> emf_plus_only = {"TestDrawStringTransparent.emf"};

TEST(SharedMetafiles, EveryFilePlaysToItsEnd) {
    const auto files = metafiles_under(testdata / "emf");
    if (files.empty()) {
        GTEST_SKIP() << "shared test data not found at " << testdata;
    }
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        MiniPdfSink sink;
        const auto bytes = pdf::emf::read_metafile(file.string(), std::uint64_t{1} << 30);
        ASSERT_TRUE(bytes);
        const auto playback = pdf::emf::play_metafile_bytes(*bytes, sink, {0, 0, 1, 1, 1000});
        if (emf_plus_only.count(file.filename().string())) {
            EXPECT_TRUE(playback.report.emf_plus_only);
            EXPECT_FALSE(playback.report.completed);
        } else {
            EXPECT_TRUE(playback.report.completed) << playback.report.error;
            EXPECT_FALSE(sink.content().empty());
        }
    }
}

TEST(SharedMetafiles, DamagedFilesEndCleanly) {
    const auto files = metafiles_under(testdata / "broken" / "emf");
    if (files.empty()) {
        GTEST_SKIP() << "shared test data not found at " << testdata;
    }
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        MiniPdfSink sink;
        // The outcome differs from file to file; what matters is that playback ends without a
        // crash or a sanitizer report.
        const bool played = pdf::play_metafile(file.string(), sink, 0, 0, 1, 1, 1000);
        if (!played) {
            SUCCEED();
        }
    }
}

} // namespace
} // namespace emf_testing
