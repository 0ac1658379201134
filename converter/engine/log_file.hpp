#pragma once

#include "platform/local_time.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {

// The log of the unattended run: one time-stamped line per message. Every caller opens the
// log, writes one line and closes it again. A log that cannot be opened makes every write do
// nothing; nothing is reported.
class LogFile {
public:
    // The longest message a line holds; a longer one is cut there (at a character boundary,
    // so a cut never splits a UTF-8 sequence).
    static constexpr std::size_t max_message = 240;

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `name`: a relative name lies in the program's own directory, an absolute one is
    // used as given. `append` opens for appending, otherwise the file is truncated. When the
    // stream position is beyond `size_limit` before a line, it is moved to the start; with
    // append every line still goes to the end, so the log is never cut.
    bool open(std::string_view name, bool append, long size_limit);

    // Writes one line, printf-style.
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes one line with `message` as it is (no format directives).
    void write_message(std::string_view message);

    void close();
    bool is_open() const noexcept { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    long size_limit_ = 0;
    std::mutex lock_;
};

// One log line: "HH:MM:SS:mmm \t<message>\n", the message cut to LogFile::max_message.
std::string format_log_line(const platform::LocalTime& time, std::string_view message);

// Opens "logfile" in the program directory for appending, writes `message`, closes it.
void log_line(std::string_view message);

} // namespace engine
