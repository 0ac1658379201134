/*
 * Derives the folders for programs, helpers, data, settings and state from the running program's
 * own folder and the environment. The end of that folder decides between an installed tree and one
 * folder for everything. The programs folder found this way is then tested for the portable
 * layout, which settles whether settings and state lie there or under the user's folders. The
 * results are computed afresh on each call.
 */
#include "platform/program_folders.hpp"

#include "platform/paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view store_name = "PdfPrinter.ini";
constexpr std::string_view helpers_below_prefix = "lib/folionic/";
constexpr std::string_view programs_below_prefix = "bin/";
constexpr std::string_view data_below_prefix = "share/folionic/";

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string with_slash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The user's home: $HOME, else the password database's entry.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when there is no entry, hence the test of found. The entry's
    // strings lie in buffer; returning a std::string copies the path before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

// $<variable> when it holds an absolute path (relative ones are ignored, as the base directory
// rules say), else <home>/<fallback>; "folionic/" appended.
std::string user_folder(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    std::string base = value && value[0] == '/' ? std::string(value)
                                                : with_slash(home_folder()) + std::string(fallback);
    return with_slash(std::move(base)) + "folionic/";
}

} // namespace

ProgramFolders program_folders() { return program_folders(program_directory()); }

ProgramFolders program_folders(std::string_view program_directory) {
    const std::string own = with_slash(std::string(program_directory));
    ProgramFolders folders;
    // The answer for an unrecognised tree, replaced below once a prefix is found.
    folders.programs = folders.helpers = folders.data = own;

    // Stays empty unless an installed tree is recognised. A folder ending in bin/ counts only with
    // share/folionic beside it; that path is passed without its last slash because
    // directory_exists rejects one.
    std::string prefix;
    // The slash in front ties the match to a whole component: "/usr/lib/folionic/" gives the
    // prefix "/usr/", while "/usr/mylib/folionic/" does not match.
    if (ends_with(own, std::string("/") + std::string(helpers_below_prefix)))
        prefix = own.substr(0, own.size() - helpers_below_prefix.size());
    else if (ends_with(own, std::string("/") + std::string(programs_below_prefix)) &&
             directory_exists(own.substr(0, own.size() - programs_below_prefix.size()) +
                              std::string(data_below_prefix, 0, data_below_prefix.size() - 1)))
        prefix = own.substr(0, own.size() - programs_below_prefix.size());
    if (!prefix.empty()) {
        folders.programs = prefix + std::string(programs_below_prefix);
        folders.helpers = prefix + std::string(helpers_below_prefix);
        folders.data = prefix + std::string(data_below_prefix);
    }

    // Must come after the prefix step, as it tests the programs folder and not the caller's own: a
    // helper in /usr/lib/folionic/ looks in /usr/bin/, so helpers and programs agree on the store.
    folders.portable = ::access(folders.programs.c_str(), W_OK) == 0 &&
                       is_regular_file(folders.programs + std::string(store_name));
    if (folders.portable) {
        folders.config = folders.state = folders.programs;
    } else {
        folders.config = user_folder("XDG_CONFIG_HOME", ".config");
        folders.state = user_folder("XDG_STATE_HOME", ".local/state");
    }
    return folders;
}

std::string profile_store_path() { return program_folders().config + std::string(store_name); }

bool make_private_folder(std::string_view folder) {
    const std::string path(folder);
    if (path.empty())
        return false;
    // Works from the top down, since mkdir needs the parent to exist. Results are ignored because
    // an existing folder is also an error to mkdir; the stat at the end gives the verdict.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
