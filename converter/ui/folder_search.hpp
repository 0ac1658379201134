#pragma once

#include "platform/messages.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ui {

// One folder search for image files, run on the file finder's thread. Found paths reach the
// form as UM_ADD_FILE and the end as UM_SEARCH_DONE (wparam: this search's id), through a relay
// that `cancel` closes for further paths: what was posted before Cancel is kept, nothing found
// afterwards arrives, and the window never waits for the walk. Destroying the search stops the
// walk and waits for its thread.
class FolderSearch final : public platform::MessageTarget {
public:
    // Starts the search at once. The root is the folder followed by "/**" with subfolders,
    // else by "/*.*"; the seven image patterns are the include patterns.
    // `form` takes the relayed messages and must outlive the search.
    FolderSearch(std::string folder, bool include_subfolders, platform::MessageTarget& form,
                 std::uintptr_t id);
    ~FolderSearch() override;
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    std::uintptr_t id() const noexcept { return id_; }
    // False when the finder's thread could not be started (UM_SEARCH_DONE is still posted).
    bool started() const noexcept { return started_; }
    bool is_running() const noexcept;
    // Asks the walk to stop; paths it finds from now on are dropped. Returns at once.
    void cancel();
    bool cancelled() const noexcept { return cancelled_.load(); }

    bool accept(const platform::Message& message) override;

    // The root pattern searched for `folder`.
    static std::string root_pattern(const std::string& folder, bool include_subfolders);

private:
    struct Finder;

    platform::MessageTarget& form_;
    std::uintptr_t id_;
    std::atomic<bool> cancelled_{false};
    platform::WindowHandle relay_ = platform::no_window;
    std::unique_ptr<Finder> finder_;
    bool started_ = false;
};

} // namespace ui
