#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace ui {

// The about box: caption "About program" (or the language's text), "Folionic 1.31" centred
// above the program's icon, the project's web address as a link that opens in the user's
// browser, and OK. Ends with OK, Escape or the close box.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(const QString& caption, QWidget* owner = nullptr);

    QLabel& version_label() noexcept { return *version_; }
    QLabel& link_label() noexcept { return *link_; }
    QPushButton& ok_button() noexcept { return *ok_; }

private:
    QLabel* version_;
    QLabel* icon_;
    QLabel* link_;
    QPushButton* ok_;
};

// Shows the about box modally over `owner`.
void show_about_box(const QString& caption, QWidget* owner);

} // namespace ui
