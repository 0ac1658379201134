#include "converter/engine/intake/input_collection.hpp"

#include "converter/engine/intake/file_finder.hpp"
#include "converter/engine/intake/image_types.hpp"
#include "converter/engine/log_file.hpp"
#include "platform/paths.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace intake {

namespace {

constexpr std::string_view pattern_characters = "*?<>|";
constexpr std::string_view list_separators = ";,\r\n";

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void remove_trailing_separator(std::string& path) {
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// A path as it may stand in a log line: control characters would start a false line.
std::string printable(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

struct FdClose {
    int fd;
    ~FdClose() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

InputCollection::InputCollection(std::vector<std::string>& files, std::string working_directory)
    : files_(files), working_directory_(std::move(working_directory)) {}

std::string InputCollection::complete_path(std::string_view path,
                                           std::string_view working_directory) {
    if (path.empty())
        return {};
    std::string full;
    if (path.front() != '/' && !working_directory.empty()) {
        full = working_directory;
        full += '/';
    }
    full += path;

    std::string out;
    out.reserve(full.size());
    for (std::size_t i = 0; i < full.size();) {
        const bool component_start = i == 0 || full[i - 1] == '/';
        if (full[i] == '/' && !out.empty() && out.back() == '/') {
            ++i;
        } else if (component_start && full[i] == '.' &&
                   (i + 1 == full.size() || full[i + 1] == '/')) {
            // A "." component names the folder it stands in: drop it and its separator.
            i += (i + 1 == full.size()) ? 1 : 2;
        } else {
            out += full[i++];
        }
    }
    return out;
}

void InputCollection::skip(const std::string& why) {
    engine::log_line(why);
    ++skipped_;
}

void InputCollection::append(std::string path) {
    // The job file holds one path per line; a line break would split a path into another one.
    if (path.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
        skip("Skipped a file whose name holds a line break: " + printable(path));
        return;
    }
    files_.push_back(std::move(path));
}

void InputCollection::search(std::string_view root, const std::vector<std::string_view>& includes) {
    CollectingFileFinder finder;
    for (const std::string_view pattern : includes)
        finder.add_include(pattern);
    // The root comes from a path, so an "@" in it is part of a name, not an option.
    if (!finder.start(root, FileFinder::RootOptions::ignore))
        return;
    finder.done_event.wait();
    for (std::string& file : finder.found_files)
        append(std::move(file));
}

void InputCollection::add_input_path(std::string_view input) {
    // A NUL (possible in a list file) would cut the path short in every system call.
    if (input.find('\0') != std::string_view::npos)
        return;
    std::string path = complete_path(input, working_directory_);
    remove_trailing_separator(path);
    if (path.empty())
        return;
    const bool pattern = path.find_first_of(pattern_characters) != std::string::npos;
    if (!pattern && is_directory(path)) {
        search(path + "/*.*", {image_search_patterns.begin(), image_search_patterns.end()});
    } else if (!pattern) {
        if (has_image_extension(path))
            append(std::move(path));
    } else if (has_image_extension(path)) {
        const std::size_t slash = path.rfind('/');
        const std::string directory = path.substr(0, slash);
        search(directory + "/*.*", {std::string_view(path).substr(slash + 1)});
    }
}

void InputCollection::add_recursive_input(std::string_view input) {
    std::string path = complete_path(input, working_directory_);
    remove_trailing_separator(path);
    if (path.empty())
        return;
    // A last component with an extension is a file-name pattern, unless it names an existing
    // directory ("2024.03"), which is searched like any other.
    if (!platform::split_path(path).extension.empty() && !is_directory(path)) {
        const std::size_t slash = path.rfind('/');
        const std::string directory = path.substr(0, slash);
        search(directory + "/**", {std::string_view(path).substr(slash + 1)});
    } else {
        search(path + "/**", {image_search_patterns.begin(), image_search_patterns.end()});
    }
}

void InputCollection::read_list_file(std::string_view input) {
    const std::string path = complete_path(input, working_directory_);
    const FdClose file{path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        skip("Cannot read the list file " + printable(path) + ": " + std::strerror(errno) + ".");
        return;
    }
    // Entries are handed on as they are read, so a long list never sits in memory twice.
    std::string entry;
    bool entry_too_long = false;
    const auto end_entry = [&] {
        if (entry_too_long)
            skip("Skipped an entry of the list file " + printable(path) + " longer than " +
                 std::to_string(max_entry_length) + " bytes.");
        else if (!entry.empty())
            add_input_path(entry);
        entry.clear();
        entry_too_long = false;
    };
    std::size_t total = 0;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            skip("Cannot read the list file " + printable(path) + ": " + std::strerror(errno) +
                 ".");
            return;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
        if (total > max_list_size) {
            skip("The list file " + printable(path) + " is too large; the rest of it is ignored.");
            return;
        }
        for (const char c : std::string_view(buffer, static_cast<std::size_t>(got))) {
            if (list_separators.find(c) != std::string_view::npos) {
                end_entry();
            } else if (entry.size() >= max_entry_length) {
                entry_too_long = true;
            } else {
                entry += c;
            }
        }
    }
    end_entry();
}

} // namespace intake
