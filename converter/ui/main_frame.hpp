#pragma once

#include "converter/ui/preferences.hpp"
#include "converter/ui/window_messages.hpp"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QShortcut;

namespace lang {
class LanguageTexts;
}

namespace ui {

class HandoverServer;
class MainForm;

// The main window: caption "Folionic 1.31", the menu bar, the keyboard table, the status bar
// ("Ready" and four panes for the picture's width, height, bit depth and pages) and the form
// that fills the rest. Menu items, keys and buttons send their command numbers to
// `dispatch_command`; the frame handles Exit and the clear-list option itself and passes
// every other command to the form. Whenever the event queue runs empty, the idle pass brings
// the form's controls and the menu items up to date.
//
// Remembers its placement and the clear-list option in the settings store; takes files from
// other programs through the hand-over (see handover.hpp).
class MainFrame final : public QMainWindow {
    Q_OBJECT

public:
    // Reads the clear-list flag and applies a stored placement that fits the screen.
    MainFrame(lang::LanguageTexts& texts, Preferences preferences, QWidget* parent = nullptr);
    // Saves the placement unless minimised or maximised, then the clear-list flag.
    ~MainFrame() override;

    platform::WindowHandle handle() const noexcept { return port_->handle(); }
    MainForm& form() noexcept { return *form_; }
    Preferences& preferences() noexcept { return preferences_; }

    // Runs the operation of a command number; false for a number nobody knows.
    bool dispatch_command(int command);
    void idle_pass();

    // The menu item of a command number (null for numbers without one), the top-level menus
    // in order, the keyboard table's shortcut for a command number.
    QAction* menu_action(int command) const;
    const std::vector<QMenu*>& menus() const noexcept { return menus_; }
    QShortcut* key(int command) const;
    // The status panes: 0 "Ready", then width, height, bit depth and pages.
    QLabel* status_pane(int index) const;

    // Listens for hand-overs from other programs on the per-user socket. False when another
    // window already listens there or the socket cannot be made.
    bool listen_for_handover();
    HandoverServer* handover_server() const noexcept { return handover_; }
    // Takes the files of a hand-over block: each path goes to the form as UM_ADD_FILE.
    // Returns how many paths were posted.
    int take_handover_block(const QByteArray& block);
    // Reads a hand-over block from the clipboard and takes it; 0 when there is none.
    int take_handover_from_clipboard();

    // Sets every text from the language in use (or the built-in English).
    void retranslate();

protected:
    bool event(QEvent* event) override;

private:
    void create_menus();
    void create_keys();
    void create_status_bar();
    void apply_stored_placement();
    void save_placement();
    void on_message(const platform::Message& message);

    lang::LanguageTexts& texts_;
    Preferences preferences_;
    std::unique_ptr<WindowMessageTarget> port_;
    MainForm* form_ = nullptr;
    HandoverServer* handover_ = nullptr;

    std::vector<QMenu*> menus_;
    std::map<int, QAction*> actions_;
    std::map<int, QShortcut*> keys_;
    std::vector<QLabel*> panes_;
    bool preview_shown_ = false;
};

} // namespace ui
