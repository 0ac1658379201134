#pragma once

#include "converter/ui/window_messages.hpp"
#include "platform/messages.hpp"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QPushButton;
class QRadioButton;
class QSplitter;

namespace lang {
class LanguageTexts;
}

namespace ui {

// Closes `target` to further messages and delivers those still queued for `receiver` at once,
// so the heap objects they carry are freed by their handlers rather than lost.
void drain_messages(QObject& receiver, std::unique_ptr<WindowMessageTarget>& target);

class ConvertCommand;
class FileList;
class FileListView;
class FolderSearch;
class Preferences;
class PreviewPane;
class SearchingDialog;

// The client area of the main window: the file list above the preview area in a splitter,
// and on the right the column of command buttons, three separators, the three radio buttons
// that choose the conversion mode and "Create PDF...". Owns the file list and runs every
// operation on it; the window's commands reach it through `dispatch_command`.
//
// Messages posted to `handle()` arrive on the GUI thread: UM_ADD_FILE (lparam: a new
// std::string, taken over), UM_SEARCH_DONE, UM_SEARCH_CANCELLED and UM_MOVE_ITEM (wparam from,
// lparam to). Added paths are collected and put into the list in batches, so a search that
// finds 100,000 files does not mean 100,000 repaints.
class MainForm final : public QWidget {
    Q_OBJECT

public:
    // Conversion modes, as the radio buttons choose them.
    static constexpr int mode_all_in_one = 0;
    static constexpr int mode_per_image = 1;
    static constexpr int mode_per_directory = 2;

    // `frame` is the handle of the main window (UM_CLEAR_STATUS and UM_PREVIEW_SHOWN go there).
    // Reads the conversion mode from `preferences`; writes it back when destroyed.
    MainForm(lang::LanguageTexts& texts, Preferences& preferences, platform::WindowHandle frame,
             QWidget* parent = nullptr);
    ~MainForm() override;

    platform::WindowHandle handle() const noexcept { return port_->handle(); }
    platform::WindowHandle frame_handle() const noexcept { return frame_; }
    lang::LanguageTexts& texts() noexcept { return texts_; }

    FileList& file_list() noexcept { return *list_; }
    FileListView* list_view() const noexcept { return view_; }
    QSplitter* splitter() const noexcept { return splitter_; }

    // The widget in the splitter's lower pane. Starts as an empty placeholder; a preview
    // replaces it with `set_preview_widget` (the form takes ownership, the old one is deleted).
    QWidget* preview_widget() const noexcept { return preview_; }
    void set_preview_widget(QWidget* widget);
    bool preview_shown() const noexcept { return preview_shown_; }
    // Where UM_PREVIEW_CLEAR goes when the list is cleared while the preview is shown.
    void set_preview_target(platform::WindowHandle target) noexcept { preview_target_ = target; }

    // The conversion mode: 0 all in one PDF, 1 one PDF per image, 2 one PDF per directory.
    int mode() const noexcept { return mode_; }
    void set_mode(int mode) noexcept { mode_ = mode; }

    // Runs the operation a command number names. False for a number it does not know.
    bool dispatch_command(int command);

    // The idle pass: takes in the paths that have arrived, reads the mode from the radio
    // buttons (one item forces mode 0), checks the radio buttons to match and applies the
    // enabling rules of the controls. Cheap whatever the length of the list.
    void idle_pass();

    // How many items are selected, and the selected row when exactly one is.
    struct Selection {
        int count = 0;
        int single_row = -1;
    };
    Selection selection();
    std::vector<int> selected_rows() const;

    // The controls by their control numbers (1087, 1037, 1039, 1088, 1041, 1042, 1040), the
    // radio buttons by mode, the separators by position (0 to 2).
    QPushButton* button(int control) const;
    QRadioButton* radio(int mode) const;
    QFrame* separator(int index) const;

    // Queues `path` to be appended (as UM_ADD_FILE does) and `flush_pending` appends what is
    // queued. A path holding a line break is refused with a status message.
    void queue_path(std::string path);
    void flush_pending();

    // True while a folder search runs.
    bool search_running() const noexcept;
    SearchingDialog* searching_dialog() const;

    // True while remove_selected or clear_list runs, or an item is dragged: selection changes
    // are not worth a preview then.
    bool selection_notifications_quiet() const noexcept;

    // Sets every text from the language in use (or the built-in English).
    void retranslate();

    // The conversion side: the preview in the splitter's lower pane and the Convert command.
    PreviewPane* preview_pane() const noexcept { return preview_pane_; }
    ConvertCommand& convert_command() noexcept { return *convert_command_; }
    // The folder of the job file, the settings manager and the help file: the program's own
    // (ending in "/"). Tests point it elsewhere.
    const std::string& program_directory() const noexcept { return program_directory_; }
    void set_program_directory(std::string directory);

public slots:
    // Appends `path` now unless an equal entry exists; a path with a line break is refused.
    bool append_path(std::string path);
    void remove_selected();
    void remove_all();
    void clear_list();
    void move_up();
    void move_down();
    void move_item(int from, int to);

    void add_files();
    void add_folder();
    // Searches `folder` (and all its subfolders with `include_subfolders`) for image files,
    // on a thread of its own, while the searching dialog is shown.
    void search_folder(const std::string& folder, bool include_subfolders);

    // Operations of the conversion side; this form only provides the places.
    void convert();
    void open_settings();
    void show_help();
    void visit_web_site();
    void show_about();
    void toggle_preview();

signals:
    // The selection of the list changed (not emitted while notifications are quiet).
    void selection_changed();
    // An item was clicked.
    void item_clicked(int row);
    // A text for the status bar.
    void status_message(const QString& text);
    // The preview area was shown or hidden.
    void preview_shown_changed(bool shown);
    // The idle pass ran (for parts of the window that keep their own state up to date).
    void idle();
    // A command number reached its operation (menu, button, key, F1).
    void command_dispatched(int command);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void lay_out();
    // The operation a command number runs, or null.
    static void (MainForm::*operation_of(int command))();
    void on_message(const platform::Message& message);
    void on_files_dropped(const std::vector<std::string>& paths);
    void on_search_done(std::uintptr_t search_id);
    void on_search_cancelled();
    void finish_search();
    void select_only(int row);
    void make_convert_command();
    void on_selection_changed();
    void preview_row(int row);
    void show_notice_when_idle();

    lang::LanguageTexts& texts_;
    Preferences& preferences_;
    platform::WindowHandle frame_;
    std::unique_ptr<WindowMessageTarget> port_;

    FileList* list_ = nullptr;
    FileListView* view_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* preview_ = nullptr;
    bool preview_shown_ = false;

    QPushButton* add_file_ = nullptr;
    QPushButton* add_folder_ = nullptr;
    QPushButton* remove_file_ = nullptr;
    QPushButton* remove_all_ = nullptr;
    QPushButton* move_up_ = nullptr;
    QPushButton* move_down_ = nullptr;
    QPushButton* create_pdf_ = nullptr;
    std::array<QRadioButton*, 3> radios_{};
    std::array<QFrame*, 3> separators_{};

    int mode_ = 0;
    bool quiet_ = false;
    bool selection_dirty_ = true;
    Selection selection_;

    std::vector<std::string> pending_;
    qint64 pending_since_ = 0;

    std::unique_ptr<FolderSearch> search_;
    QPointer<SearchingDialog> searching_dialog_;
    platform::WindowHandle preview_target_ = platform::no_window;
    PreviewPane* preview_pane_ = nullptr;
    ConvertCommand* convert_command_ = nullptr;
    std::string program_directory_;
    bool notice_shown_ = false; // the pane was emptied for the no-picture notice
    bool closing_ = false;
};

} // namespace ui
