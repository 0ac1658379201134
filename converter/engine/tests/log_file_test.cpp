/*
 * Tests the log: how one line is laid out and cut, how the file stays within its size limit, and
 * what happens with several writers or a path that cannot be opened. Two helpers split the file
 * into lines and strip the stamp, and one pattern describes a whole stamped line. Three tests open
 * a new LogFile for each message, so order and limit have to hold across objects that share
 * nothing but the file.
 */
#include "converter/engine/log_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace engine;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The message of a log line, after its stamp.
std::string message_of(const std::string& line) {
    // The stamp ends in a space and a tab, so the message starts two characters on. A line without
    // that pair comes back marked, which makes the comparison fail with the whole line shown.
    const auto tab = line.find(" \t");
    return tab == std::string::npos ? "<no stamp: " + line + ">" : line.substr(tab + 2);
}

const std::regex stamped_line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[\d+\] \t.*)");

TEST(LogLine, CarriesDateTimeAndProcessPadded) {
    platform::LocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 4;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    t.millisecond = 45;
    EXPECT_EQ(format_log_line(t, 4242, "Wrong command line arguments."),
              "2026-03-04 09:05:07:045 [4242] \tWrong command line arguments.\n");
}

TEST(LogLine, LongMessageIsCutAt240WithoutSplittingCharacters) {
    platform::LocalTime t;
    const std::size_t stamp = format_log_line(t, 1, "").size() - 1;
    const std::string ascii(300, 'a');
    EXPECT_EQ(format_log_line(t, 1, ascii).size(), stamp + 240u + 1u);
    // 239 ASCII bytes then a two-byte letter: the letter does not fit and goes whole.
    const std::string mixed = std::string(239, 'a') + "ü" + "tail";
    EXPECT_EQ(format_log_line(t, 1, mixed).substr(stamp), std::string(239, 'a') + "\n");
}

TEST(LogFile, LinesCarryThisProcessAndKeepTheirOrder) {
    TempDir dir;
    const auto file = dir / "logfile";
    // Percent signs must come out as they went in; the third message would be mangled if it were
    // used as a printf format.
    for (const char* message : {"first", "second", "100%s %n third"}) {
        LogFile log;
        ASSERT_TRUE(log.open(file.string(), true, 4096));
        log.write_message(message);
    }
    const auto lines = lines_of(read_text(file));
    ASSERT_EQ(lines.size(), 3u);
    const std::string pid = "[" + std::to_string(::getpid()) + "]";
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, stamped_line)) << line;
        EXPECT_NE(line.find(pid), std::string::npos) << line;
    }
    EXPECT_EQ(message_of(lines[0]), "first");
    EXPECT_EQ(message_of(lines[1]), "second");
    EXPECT_EQ(message_of(lines[2]), "100%s %n third");
}

TEST(LogFile, SizeBoundHoldsAndKeepsTheNewestLines) {
    struct Case {
        const char* name;
        std::string old_content; // what the log holds before
        int lines;
    };
    // The old line of 5001 bytes is over the 4096 limit on its own and has to go at once. The 4000
    // bytes without a line end still fit at first; with new lines of some 40 bytes they are over
    // the limit by about the third write, well within the 40.
    const Case cases[] = {
        {"thousand_lines", "", 1000},
        {"oversized_old_log", std::string(5000, 'x') + "\n", 3},
        {"old_log_without_line_end", std::string(4000, 'y'), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "logfile";
        testing_support::write_text(file, c.old_content);
        for (int i = 0; i < c.lines; ++i) {
            LogFile log;
            ASSERT_TRUE(log.open(file.string(), true, 4096));
            log.write_message("line " + std::to_string(i));
        }
        const std::string text = read_text(file);
        EXPECT_LE(text.size(), 4096u);
        // Only as many old lines go as the new one needs room for.
        if (c.lines > 100) {
            EXPECT_GT(text.size(), 4096u - 100u);
        }
        const auto lines = lines_of(text);
        ASSERT_FALSE(lines.empty());
        // Whole stamped lines only, newest last, consecutive.
        const int first = c.lines - static_cast<int>(lines.size());
        ASSERT_GE(first, 0) << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], stamped_line)) << lines[i];
            EXPECT_EQ(message_of(lines[i]), "line " + std::to_string(first + static_cast<int>(i)));
        }
    }
}

TEST(LogFile, OpeningWithoutAppendEmptiesTheLog) {
    TempDir dir;
    testing_support::write_text(dir / "logfile", "old line\n");
    LogFile log;
    ASSERT_TRUE(log.open((dir / "logfile").string(), false, 4096));
    log.write_message("new");
    log.close();
    const auto lines = lines_of(read_text(dir / "logfile"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(message_of(lines[0]), "new");
}

TEST(LogFile, UnopenableLogIsSilentlySkipped) {
    TempDir dir;
    LogFile log;
    EXPECT_FALSE(log.open((dir / "missing" / "logfile").string(), true, 4096));
    // With no file open this call must pass quietly, so callers may ignore what open returned, as
    // the writer in the next test does.
    log.write_message("nothing");
    EXPECT_FALSE(log.is_open());
}

// Several writers at once, threads of one process or processes of their own, each with its
// own log object: every line arrives whole, and the bound holds.
TEST(LogFile, ConcurrentWritersKeepWholeLinesAndTheBound) {
    struct Case {
        const char* name;
        bool processes;
        long limit;
    };
    // A line is about 90 bytes, 400 of them some 36 kB: far under 1 << 20, where none may be lost,
    // and far over 4096, where old ones have to go.
    const Case cases[] = {{"threads", false, 1 << 20},
                          {"processes", true, 1 << 20},
                          {"processes_at_the_bound", true, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = (dir / "logfile").string();
        // Makes no assertions itself, because a failure noted in a forked child never reaches the
        // parent's results; the file is judged afterwards. Opening for each line makes the writers
        // meet at open as well as at write.
        const auto writer = [&](int w) {
            for (int i = 0; i < 100; ++i) {
                LogFile log;
                log.open(file, true, c.limit);
                log.write_message("writer " + std::to_string(w) + " line " + std::to_string(i) +
                                  std::string(40, '.'));
            }
        };
        if (c.processes) {
            std::vector<pid_t> children;
            for (int w = 0; w < 4; ++w) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    // The _exit after this keeps the child from going on with the parent's loop
                    // and forking children of its own, and from running exit handlers.
                    writer(w);
                    ::_exit(0);
                }
                children.push_back(pid);
            }
            for (const pid_t pid : children) {
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        } else {
            std::vector<std::thread> writers;
            for (int w = 0; w < 4; ++w)
                writers.emplace_back(writer, w);
            for (auto& w : writers)
                w.join();
        }
        const std::string text = read_text(file);
        EXPECT_LE(text.size(), static_cast<std::size_t>(c.limit));
        const auto lines = lines_of(text);
        if (c.limit > 100000) {
            EXPECT_EQ(lines.size(), 400u);
        }
        // Matches one writer's message from start to end, so text of two writers mixed within a
        // line fails.
        const std::regex whole(R"(writer \d line \d+\.{40})");
        for (const auto& line : lines) {
            EXPECT_TRUE(std::regex_match(line, stamped_line)) << line;
            EXPECT_TRUE(std::regex_match(message_of(line), whole)) << line;
        }
    }
}

} // namespace
