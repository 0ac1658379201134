/*
 * Runs one file search and relays its messages to the form under this search's own id. The finder
 * posts to a relay handle registered for this object, so accept() can filter what arrives before
 * the form sees it. The atomic cancelled_ flag is the state shared between the cancelling thread
 * and the finder's thread.
 */
#include "converter/ui/folder_search.hpp"

#include "converter/engine/intake/file_finder.hpp"
#include "converter/engine/intake/image_types.hpp"
#include "converter/ui/commands.hpp"

namespace ui {

struct FolderSearch::Finder {
    explicit Finder(platform::WindowHandle target) : finder(target) {}
    intake::PostingFileFinder finder;
};

std::string FolderSearch::root_pattern(const std::string& folder, bool include_subfolders) {
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        root.clear();
    return root + (include_subfolders ? "/**" : "/*.*");
}

FolderSearch::FolderSearch(std::string folder, bool include_subfolders,
                           platform::MessageTarget& form, std::uintptr_t id)
    : form_(form), id_(id) {
    relay_ = platform::register_message_target(*this);
    finder_ = std::make_unique<Finder>(relay_);
    for (const std::string_view pattern : intake::image_search_patterns)
        finder_->finder.add_include(pattern);
    // The root comes from a chosen folder, so an "@" in it is part of its name.
    started_ = finder_->finder.start(root_pattern(folder, include_subfolders),
                                     intake::FileFinder::RootOptions::ignore);
    // With no finder thread to report the end, it is reported here, so the form can receive this
    // message before the constructor has returned.
    if (!started_)
        form_.accept(platform::Message{UM_SEARCH_DONE, id_, 0});
}

FolderSearch::~FolderSearch() {
    // The order matters: the flag first, so late paths are dropped, then the finder, and the relay
    // last, because the finder posts to it.
    cancelled_ = true;
    if (finder_)
        finder_->finder.stop();
    finder_.reset();
    platform::unregister_message_target(relay_);
}

bool FolderSearch::is_running() const noexcept { return finder_ && finder_->finder.is_running(); }

void FolderSearch::cancel() {
    cancelled_ = true;
    if (finder_)
        finder_->finder.request_stop();
}

bool FolderSearch::accept(const platform::Message& message) {
    // Runs on the finder's thread, under the message registry's lock: the form's target is
    // called directly, never through post_message.
    if (message.id == UM_ADD_FILE) {
        // A path the form does not accept is taken back here, since nobody else will collect it.
        if (cancelled_.load() || !form_.accept(platform::Message{UM_ADD_FILE, id_, message.lparam}))
            intake::take_posted_path(message.lparam); // found after Cancel: dropped
        return true;
    }
    if (message.id == UM_SEARCH_DONE)
        form_.accept(platform::Message{UM_SEARCH_DONE, id_, 0});
    return true;
}

} // namespace ui
