#pragma once

#include "converter/engine/worker_thread.hpp"
#include "platform/events.hpp"
#include "platform/messages.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace intake {

// Posted by PostingFileFinder to its window: one found path (lparam, see take_posted_path),
// then the end of the search.
inline constexpr std::uint32_t UM_ADD_FILE = 0xA264;
inline constexpr std::uint32_t UM_SEARCH_DONE = 0xA265;

// A root text after normalisation: the pattern to walk and the options written behind it.
struct RootText {
    std::string root;
    bool has_options = false;          // an "@" ended the pattern
    std::vector<std::string> excludes; // from "@-pattern", in order
    std::vector<std::string> includes; // from "@=pattern", in order
};

// Normalises a root text. "/" separates components (a backslash is an ordinary character of
// a name); a component made of three or more dots climbs one level per dot beyond the first
// ("..." is "../.."); "**" stands for any number of directory levels ("a/**" is "a/**/*",
// "a/**.jpg" is "a/**/*.jpg", "a**" is "a*/**/*"). With `read_options`, an "@" ends the
// pattern and starts the options: "@-pattern" adds an exclude, "@=pattern" an include.
RootText normalise_root(std::string_view text, bool read_options = true);

// Searches the file system for the files that a root pattern names and reports each one
// through on_file_found, on a thread of its own. Components of the root may hold "*" and
// "?"; a "**" component matches zero or more directory levels. Directories are listed in
// the order of name_less; in a "**" walk each directory's files come before its
// subdirectories. No symbolic link is followed into a directory that is already being walked,
// so a link loop cannot make the walk endless; a directory that cannot be listed contributes
// nothing.
//
// Derived classes supply the two hooks, which run on the walk's thread, and must call `stop`
// in their destructors.
class FileFinder : public engine::WorkerThread {
public:
    // Whether an "@" in the root text starts options or is part of a name.
    enum class RootOptions { read, ignore };

    FileFinder();
    ~FileFinder() override;

    // Add a pattern unless it is already in the list. Only while idle.
    void add_include(std::string_view pattern);
    void add_exclude(std::string_view pattern);

    // Normalises `root_text` (applying its options to the pattern lists) and starts the walk.
    // Returns at once; false when the thread could not be started.
    bool start(std::string_view root_text, RootOptions options = RootOptions::read);

    const std::string& root() const noexcept { return root_; }
    const std::vector<std::string>& include_patterns() const noexcept { return include_; }
    const std::vector<std::string>& exclude_patterns() const noexcept { return exclude_; }

protected:
    std::uint32_t run() override;

    // Called for each file found, in order, with "/" separators.
    virtual void on_file_found(const std::string& path) = 0;
    // Called once after the last on_file_found, also after a stop request.
    virtual void on_search_done() = 0;

private:
    using DirectoryId = std::pair<dev_t, ino_t>;

    void walk(std::string pattern);
    bool is_excluded(std::string_view name) const;
    bool is_included(std::string_view name) const;

    std::vector<std::string> include_;
    std::vector<std::string> exclude_;
    std::string root_;
    // The directories whose subdirectories the walk is entering, outermost first.
    std::vector<DirectoryId> entered_;
};

// Keeps the image files it finds and sets done_event when the walk has ended.
class CollectingFileFinder final : public FileFinder {
public:
    CollectingFileFinder() = default;
    ~CollectingFileFinder() override;

    platform::AutoResetEvent done_event;
    // Written by the walk; read it only after done_event was set.
    std::vector<std::string> found_files;

protected:
    void on_file_found(const std::string& path) override;
    void on_search_done() override;
};

// Posts every file it finds to a window as UM_ADD_FILE, then UM_SEARCH_DONE. No extension
// filter.
class PostingFileFinder final : public FileFinder {
public:
    explicit PostingFileFinder(platform::WindowHandle target) : target_(target) {}
    ~PostingFileFinder() override;

protected:
    void on_file_found(const std::string& path) override;
    void on_search_done() override;

private:
    platform::WindowHandle target_;
};

// Takes over the path that a UM_ADD_FILE message carries in its lparam; the receiver of the
// message calls this exactly once per message.
std::string take_posted_path(std::intptr_t lparam);

// "a//b" becomes "a/b": runs of "/" shrink to one.
std::string collapse_separators(std::string_view path);

} // namespace intake
