#pragma once

#include <QFileDialog>

#include <string>

class QCheckBox;

namespace ui {

// The folder browser of "Add from folder(s)": only folders can be chosen, the caption is
// "Browse for source folder", and an "Include subfolders" check box (unchecked each time the
// browser opens, with its help as tool tip and What's This) says whether the search goes down
// into subfolders.
class FolderBrowser final : public QFileDialog {
    Q_OBJECT

public:
    static constexpr const char* caption = "Browse for source folder";
    static constexpr const char* check_text = "Include subfolders";
    static constexpr const char* check_help =
        "Check this to include files from all subfolders to convert";

    explicit FolderBrowser(QWidget* parent = nullptr);

    QCheckBox* include_check() const noexcept { return include_; }
    bool include_subfolders() const;
    // The chosen folder as the system names it (bytes), or empty.
    std::string chosen_folder() const;

private:
    QCheckBox* include_ = nullptr;
};

} // namespace ui
