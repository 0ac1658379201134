/*
 * Expands a root pattern into file paths on a worker thread. start() normalises the text and sets
 * the pattern lists before the thread begins; run() then hands the root to walk(), which expands
 * one wildcard component at a time and calls itself for each matching directory. Results leave
 * through two hooks: one finder collects image files and sets an event, the other posts each path
 * to a window. The walk reads the lists and the root without a lock, so they may change only while
 * it is idle.
 */
#include "converter/engine/intake/file_finder.hpp"

#include "converter/engine/intake/image_types.hpp"
#include "converter/engine/intake/name_order.hpp"
#include "converter/engine/intake/wildcard_match.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace intake {

namespace {

struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirClose>;

struct Entry {
    std::string name;
    bool is_directory = false;
};

// `listed` tells a directory that could not be read from an empty one. Device and inode identify
// the directory whatever path led to it, which the loop check in walk() relies on.
struct Listing {
    bool listed = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<Entry> entries; // in name_order
};

// Every entry of `directory` ("" is the working directory), "." and ".." included. A link
// counts as a directory when it leads to one.
Listing list_directory(const std::string& directory) {
    Listing listing;
    DirPtr dir(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir)
        return listing;
    // Asked of the open descriptor, so the identity belongs to the very directory being read, even
    // if the path is renamed meanwhile.
    struct stat info {};
    if (::fstat(::dirfd(dir.get()), &info) != 0)
        return listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    while (const dirent* item = ::readdir(dir.get())) {
        Entry entry;
        entry.name = item->d_name;
        // The type given by readdir spares a stat for most entries. Links, and file systems that
        // leave the type unknown, need fstatat, which follows the link; a dangling link fails
        // there and counts as no directory.
        if (item->d_type == DT_DIR) {
            entry.is_directory = true;
        } else if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            struct stat target {};
            entry.is_directory = ::fstatat(::dirfd(dir.get()), item->d_name, &target, 0) == 0 &&
                                 S_ISDIR(target.st_mode);
        }
        listing.entries.push_back(std::move(entry));
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return name_less(a.name, b.name); });
    listing.listed = true;
    return listing;
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return wildcard_match(pattern, name); });
}

void add_unique(std::vector<std::string>& list, std::string_view pattern) {
    if (std::find(list.begin(), list.end(), pattern) == list.end())
        list.emplace_back(pattern);
}

// walk() tests a directory by its name with "/" added, so these two keep it out of the "." and
// ".." entries that list_directory returns.
const std::vector<std::string> default_excludes = {"./", "../"};

} // namespace

RootText normalise_root(std::string_view text, bool read_options) {
    RootText result;
    std::string& out = result.root;
    const auto ends_component = [&](std::size_t at) {
        return at >= text.size() || text[at] == '/' || (read_options && text[at] == '@');
    };
    std::size_t i = 0;
    bool component_start = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '@' && read_options)
            break;
        if (c == '/') {
            out += '/';
            ++i;
            component_start = true;
            continue;
        }
        if (c == '.' && component_start) {
            std::size_t end = i;
            while (end < text.size() && text[end] == '.')
                ++end;
            // "...." has four dots: ".." is written first and "/.." twice more, giving "../../..".
            // A name such as "...a" does not end after its dots and is copied unchanged.
            if (end - i >= 3 && ends_component(end)) {
                // Every dot beyond the second climbs one more level.
                out += "..";
                for (std::size_t extra = 2; extra < end - i; ++extra)
                    out += "/..";
                i = end;
                component_start = false;
                continue;
            }
        }
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            if (!component_start)
                out += "*/";
            out += "**";
            i += 2;
            if (i < text.size() && text[i] == '/') {
                if (i + 1 == text.size() || (read_options && text[i + 1] == '@')) {
                    out += "/*/";
                    ++i;
                    component_start = true;
                }
                // Otherwise the separator is copied as it stands.
            } else {
                out += "/*";
                component_start = false;
            }
            continue;
        }
        out += c;
        ++i;
        component_start = false;
    }
    // Only an "@" read as the start of options leaves text over. "*@-*.tmp@=*.png" gives the
    // exclude "*.tmp" and the include "*.png". Each pattern runs to the next "@", and reading ends
    // at an "@" followed by neither "-" nor "=".
    if (i < text.size()) {
        result.has_options = true;
        while (i + 1 < text.size() && text[i] == '@' &&
               (text[i + 1] == '-' || text[i + 1] == '=')) {
            const bool exclude = text[i + 1] == '-';
            const std::size_t end = std::min(text.find('@', i + 2), text.size());
            std::string pattern(text.substr(i + 2, end - (i + 2)));
            (exclude ? result.excludes : result.includes).push_back(std::move(pattern));
            i = end;
        }
    }
    return result;
}

FileFinder::FileFinder() : exclude_(default_excludes) {}

FileFinder::~FileFinder() { stop(); }

void FileFinder::add_include(std::string_view pattern) { add_unique(include_, pattern); }

void FileFinder::add_exclude(std::string_view pattern) { add_unique(exclude_, pattern); }

bool FileFinder::start(std::string_view root_text, RootOptions options) {
    RootText text = normalise_root(root_text, options == RootOptions::read);
    // Options replace the lists, dropping patterns added earlier; even a lone "@" resets them.
    // Without options the lists stay as they are.
    if (text.has_options) {
        exclude_ = default_excludes;
        include_.clear();
        for (const std::string& pattern : text.excludes)
            add_exclude(pattern);
        for (const std::string& pattern : text.includes)
            add_include(pattern);
    }
    root_ = std::move(text.root);
    return WorkerThread::start();
}

std::uint32_t FileFinder::run() {
    // A walk that ended in an exception can leave directories behind, and these would be skipped
    // as loops in the next search.
    entered_.clear();
    // Whoever waits for the end must hear of it, even when the walk fails (out of memory).
    try {
        walk(root_);
    } catch (...) {
    }
    on_search_done();
    return 0;
}

bool FileFinder::is_excluded(std::string_view name) const { return matches_any(exclude_, name); }

bool FileFinder::is_included(std::string_view name) const {
    // No include patterns means that every name is wanted; matches_any alone would refuse them
    // all.
    return include_.empty() || matches_any(include_, name);
}

void FileFinder::walk(std::string pattern) {
    constexpr auto none = std::string::npos;
    while (true) {
        // Find the first component with a wildcard. `directory_end` follows the last separator
        // before it; a "**/" at the start of a component counts as a wildcard, is taken out of
        // the pattern and marks where deeper levels are inserted later.
        std::size_t directory_end = 0;
        std::size_t stop_at = none;
        std::size_t marker = none;
        bool wildcard = false;
        for (std::size_t i = 0; i < pattern.size();) {
            const bool component_start = i == 0 || pattern[i - 1] == '/';
            if (component_start && marker == none && pattern.compare(i, 3, "**/") == 0) {
                pattern.erase(i, 3);
                marker = i;
                wildcard = true;
                continue;
            }
            const char c = pattern[i];
            if (c == '/') {
                if (wildcard) {
                    stop_at = i;
                    break;
                }
                directory_end = i + 1;
            } else if (c == '*' || c == '?') {
                wildcard = true;
            }
            ++i;
        }
        if (!wildcard) {
            on_file_found(pattern);
            return;
        }

        const std::string directory = pattern.substr(0, directory_end);
        const bool last_component = stop_at == none;
        const std::string component =
            pattern.substr(directory_end, last_component ? none : stop_at - directory_end);
        const Listing listing = list_directory(directory);

        if (last_component) {
            for (const Entry& entry : listing.entries)
                if (!entry.is_directory && wildcard_match(component, entry.name) &&
                    !is_excluded(entry.name) && is_included(entry.name))
                    on_file_found(directory + entry.name);
        } else if (listing.listed) {
            std::vector<std::string> kept;
            for (const Entry& entry : listing.entries)
                if (entry.is_directory && wildcard_match(component, entry.name) &&
                    !is_excluded(entry.name + "/"))
                    kept.push_back(entry.name);
            // Starts with the separator, so that a child's name can be put straight in front of
            // it.
            const std::string rest = pattern.substr(stop_at);
            // Holds only the directories above the current one, so a directory reached by two
            // separate links is walked twice, while a link back to an ancestor is skipped.
            entered_.emplace_back(listing.device, listing.inode);
            for (const std::string& name : kept) {
                // Leaves the loop rather than the method, so that the entry pushed above is popped
                // again. Files of a directory already listed are still reported after a stop
                // request.
                if (stop_requested())
                    break;
                const std::string child = directory + name;
                struct stat info {};
                if (::stat(child.c_str(), &info) != 0)
                    continue;
                // A link back to a directory being walked would make the walk endless.
                if (std::find(entered_.begin(), entered_.end(),
                              DirectoryId{info.st_dev, info.st_ino}) != entered_.end())
                    continue;
                walk(child + rest);
            }
            entered_.pop_back();
        }

        if (marker == none)
            return;
        pattern.insert(marker, "*/**/");
    }
}

std::string collapse_separators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    // The test for an empty `out` keeps a leading "/" and guards back(): "//a//b" becomes "/a/b".
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

// Stops the walk while the hooks and the members they use still exist; by the time the base
// destructor runs, they are gone.
CollectingFileFinder::~CollectingFileFinder() { stop(); }

void CollectingFileFinder::on_file_found(const std::string& path) {
    std::string file = collapse_separators(path);
    if (has_image_extension(file))
        found_files.push_back(std::move(file));
}

void CollectingFileFinder::on_search_done() { done_event.set(); }

PostingFileFinder::~PostingFileFinder() { stop(); }

void PostingFileFinder::on_file_found(const std::string& path) {
    // If posting fails, the pointer frees the text here. If it succeeds, release() only lets go of
    // the address, so it does no harm when the receiver has already deleted the string.
    auto text = std::make_unique<std::string>(collapse_separators(path));
    // The window owns the text once the message is posted.
    if (platform::post_message(target_, UM_ADD_FILE, 0,
                               reinterpret_cast<std::intptr_t>(text.get())))
        text.release();
}

void PostingFileFinder::on_search_done() { platform::post_message(target_, UM_SEARCH_DONE); }

std::string take_posted_path(std::intptr_t lparam) {
    // Takes ownership, so the string is deleted on return and the same lparam must not be used
    // again; 0 gives an empty path.
    const std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lparam));
    return text ? std::move(*text) : std::string();
}

} // namespace intake
