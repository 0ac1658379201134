#include "converter/engine/log_file.hpp"

#include "platform/paths.hpp"

#include <cstdarg>
#include <vector>

namespace engine {

namespace {

std::string_view cut_message(std::string_view message) {
    if (message.size() <= LogFile::max_message)
        return message;
    std::size_t end = LogFile::max_message;
    // Step back over UTF-8 continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end;
    return message.substr(0, end);
}

} // namespace

std::string format_log_line(const platform::LocalTime& time, std::string_view message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d \t", time.hour, time.minute,
                  time.second, time.millisecond);
    std::string line = stamp;
    line += cut_message(message);
    line += '\n';
    return line;
}

LogFile::~LogFile() { close(); }

bool LogFile::open(std::string_view name, bool append, long size_limit) {
    close();
    std::string path(name);
    if (!path.empty() && path.front() != '/')
        path = platform::program_directory() + path;
    size_limit_ = size_limit;
    file_ = std::fopen(path.c_str(), append ? "a" : "w");
    return file_ != nullptr;
}

void LogFile::write(const char* format, ...) {
    if (!file_)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(size > 0 ? static_cast<std::size_t>(size) + 1 : 1, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    write_message(text.data());
}

void LogFile::write_message(std::string_view message) {
    if (!file_)
        return;
    std::lock_guard guard(lock_);
    if (std::ftell(file_) > size_limit_)
        std::fseek(file_, 0, SEEK_SET);
    const std::string line = format_log_line(platform::local_time_now(), message);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

void LogFile::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void log_line(std::string_view message) {
    LogFile log;
    log.open("logfile", /*append=*/true, /*size_limit=*/4096);
    log.write_message(message);
    log.close();
}

} // namespace engine
