#include "converter/engine/log_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace engine;
using testing_support::TempDir;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(LogLine, FormatPadsEveryField) {
    platform::LocalTime t;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    t.millisecond = 45;
    EXPECT_EQ(format_log_line(t, "Wrong command line arguments."),
              "09:05:07:045 \tWrong command line arguments.\n");
}

TEST(LogLine, LongMessageIsCutAt240WithoutSplittingCharacters) {
    platform::LocalTime t;
    const std::string ascii(300, 'a');
    EXPECT_EQ(format_log_line(t, ascii).size(), 14u + 240u + 1u);
    // 239 ASCII bytes then a two-byte letter: the letter does not fit and goes whole.
    const std::string mixed = std::string(239, 'a') + "ü" + "tail";
    const std::string line = format_log_line(t, mixed);
    EXPECT_EQ(line.substr(14), std::string(239, 'a') + "\n");
}

TEST(LogFile, ThreeWritesLeaveThreeLinesInOrderPastTheSizeLimit) {
    TempDir dir;
    const auto file = dir / "logfile";
    testing_support::write_text(file, std::string(5000, 'x') + "\n");
    for (const char* message : {"first", "second", "third"}) {
        LogFile log;
        ASSERT_TRUE(log.open(file.string(), true, 4096));
        log.write("%s %d", message, 1);
        log.close();
    }
    const auto lines = lines_of(testing_support::read_text(file));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 5000u);
    EXPECT_EQ(lines[1].substr(12), " \tfirst 1");
    EXPECT_EQ(lines[2].substr(12), " \tsecond 1");
    EXPECT_EQ(lines[3].substr(12), " \tthird 1");
}

TEST(LogFile, PercentInMessageIsNotAFormat) {
    TempDir dir;
    LogFile log;
    ASSERT_TRUE(log.open((dir / "logfile").string(), true, 4096));
    log.write_message("100%s %n done");
    log.close();
    EXPECT_EQ(testing_support::read_text(dir / "logfile").substr(12), " \t100%s %n done\n");
}

TEST(LogFile, UnopenableLogIsSilentlySkipped) {
    TempDir dir;
    LogFile log;
    EXPECT_FALSE(log.open((dir / "missing" / "logfile").string(), true, 4096));
    log.write("nothing %d", 1);
    EXPECT_FALSE(log.is_open());
}

TEST(LogFile, ConcurrentWritesKeepWholeLines) {
    TempDir dir;
    LogFile log;
    ASSERT_TRUE(log.open((dir / "logfile").string(), true, 4096));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.write("thread %d line %d", t, i);
        });
    for (auto& w : writers)
        w.join();
    log.close();
    const auto lines = lines_of(testing_support::read_text(dir / "logfile"));
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines)
        EXPECT_EQ(line.substr(12, 9), " \tthread ");
}

} // namespace
