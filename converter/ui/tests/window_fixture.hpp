/*
 * Gives each window test a main window whose settings, program folder and input files lie in a
 * temporary folder. The constructor points the XDG variables there, a test may then prepare the
 * store, and open_window builds the texts and the frame. The accessors and helpers below
 * dereference that frame, so they need open_window first. Helpers that change the list or the
 * selection run the idle pass themselves, so a test sees the window's state after it.
 */
#pragma once

#include "converter/ui/file_list.hpp"
#include "converter/ui/file_list_view.hpp"
#include "converter/ui/main_form.hpp"
#include "converter/ui/main_frame.hpp"
#include "lang/language_texts.hpp"
#include "modal_driver.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ui_testing {

using testing_support::answer_message;
using testing_support::ModalDriver;
using testing_support::ShownMessage;

// A main window over a settings store and a program folder of its own (English unless a test
// writes a language choice first).
class WindowTest : public testing::Test {
protected:
    // Both variables take paths from folder_, which must therefore be declared, and so
    // constructed, before them.
    WindowTest()
        : config_("XDG_CONFIG_HOME", (folder_ / "config").string()),
          runtime_("XDG_RUNTIME_DIR", (folder_ / "runtime").string()) {
        std::filesystem::create_directories(folder_ / "program");
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::create_directories(folder_ / "files");
    }

    std::filesystem::path registry_file() const { return folder_ / "config" / "registry"; }
    platform::RegistryStore store() const { return platform::RegistryStore(registry_file()); }

    ui::MainFrame& open_window() {
        // The frame is given a reference to the texts, so they are made first. Before a second
        // open_window call close_window, or the texts are replaced under the old frame.
        texts_ = std::make_unique<lang::LanguageTexts>(folder_ / "program");
        frame_ = std::make_unique<ui::MainFrame>(*texts_, ui::Preferences(store()));
        return *frame_;
    }
    // Texts and folder stay, so a later open_window starts from the settings saved so far.
    void close_window() { frame_.reset(); }

    ui::MainFrame& frame() { return *frame_; }
    ui::MainForm& form() { return frame_->form(); }
    ui::FileList& list() { return frame_->form().file_list(); }

    void show_active() {
        frame_->show();
        frame_->activateWindow();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }

    // Adds paths as the list's own operation does.
    void add(const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            form().append_path(path);
        frame().idle_pass();
    }

    void select(const std::vector<int>& rows) {
        auto* selection = form().list_view()->selectionModel();
        // Start from nothing, as each select below adds a row to the selection; an empty list of
        // rows just clears it.
        selection->clearSelection();
        for (const int row : rows)
            selection->select(list().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        frame().idle_pass();
    }

    // Lets posted messages arrive and the idle pass run.
    void settle() {
        QCoreApplication::processEvents();
        // The second round takes what handlers of the first have queued.
        QCoreApplication::processEvents();
        frame().idle_pass();
    }

    std::string file(std::string_view name, std::string_view content = "x") {
        // The name may hold subfolders, which are created as needed.
        const std::filesystem::path path = folder_ / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        testing_support::write_text(path, content);
        return path.string();
    }
    std::filesystem::path files_folder() const { return folder_ / "files"; }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    // Members are destroyed in reverse order: the frame before the texts it refers to, and the
    // folder last.
    testing_support::TempDir folder_;
    testing_support::ScopedEnv config_;
    testing_support::ScopedEnv runtime_;
    std::unique_ptr<lang::LanguageTexts> texts_;
    std::unique_ptr<ui::MainFrame> frame_;
};

} // namespace ui_testing
