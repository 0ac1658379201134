#pragma once

#include "platform/local_time.hpp"

#include <string>
#include <string_view>

namespace engine {

// The log: one line per message, stamped with the date, the time and the process id. Several
// processes may append to one log at once: every line goes out in one write to a file opened
// for appending, under an exclusive lock on the file, so lines never interleave. A log that
// cannot be opened makes every write do nothing.
//
// The log keeps its size bound: before a line that would take the file beyond it, the oldest
// lines are dropped, so that the file keeps the newest lines, oldest first, and never holds
// more than the bound (a single line longer than the bound stands alone).
class LogFile {
public:
    // The longest message a line holds; a longer one is cut there (at a character boundary,
    // so a cut never splits a UTF-8 sequence).
    static constexpr std::size_t max_message = 240;

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `name`: a relative name lies in the state folder (platform::program_folders(),
    // made when missing), an absolute one is used as given. `append` keeps what the file holds,
    // otherwise it is emptied first.
    bool open(std::string_view name, bool append, long size_limit);

    // Writes one line with `message` as it is (no format directives).
    void write_message(std::string_view message);

    void close();
    bool is_open() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
    long size_limit_ = 0;
};

// One log line: "YYYY-MM-DD HH:MM:SS:mmm [<pid>] \t<message>\n", the message cut to
// LogFile::max_message.
std::string format_log_line(const platform::LocalTime& time, long process_id,
                            std::string_view message);

// The bound the program's log keeps.
inline constexpr long log_size_limit = 4096;

// Opens "logfile" in the state folder for appending, writes `message`, closes it. After
// echo_log_lines, the message also goes to standard error.
void log_line(std::string_view message);

// From now on every log_line of this process also goes to standard error as
// "<program>: <message>", terminal or not. Call before any thread logs.
void echo_log_lines(std::string program);

} // namespace engine
