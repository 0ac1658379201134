#pragma once

#include "platform/messages.hpp"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lang {
class LanguageTexts;
}

namespace ui {

// The small window shown while a folder search runs: an animation, "Searching for files..."
// and Cancel. Cancel posts UM_SEARCH_CANCELLED to `owner_handle` and closes the window; when the
// search ends by itself its owner closes it with `finish`.
class SearchingDialog final : public QDialog {
    Q_OBJECT

public:
    SearchingDialog(const lang::LanguageTexts& texts, platform::WindowHandle owner_handle,
                    QWidget* parent = nullptr);

    QPushButton* cancel_button() const noexcept { return cancel_; }
    QLabel* label() const noexcept { return label_; }

    // Closes the window without posting anything.
    void finish();

    // Escape and the close box count as Cancel.
    void reject() override;

private:
    platform::WindowHandle owner_;
    QProgressBar* animation_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool finished_ = false;
};

} // namespace ui
