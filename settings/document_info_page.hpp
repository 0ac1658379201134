#pragma once

#include "settings/settings_page.hpp"

namespace lang {
class LanguageTexts;
}

class QLineEdit;
class QPlainTextEdit;

namespace settings {

// Title, author, subject and keywords of the current profile. Every keystroke in any field
// stores all four fields (each cut to 4095 characters); the texts that `load` puts into the
// fields are not user changes and store nothing.
class DocumentInfoPage : public SettingsPage {
    Q_OBJECT

public:
    DocumentInfoPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                     QWidget* parent = nullptr);

    void load() override;
    void store() override;

private:
    void on_text_changed();

    QLineEdit* title_;
    QLineEdit* author_;
    QLineEdit* subject_;
    QPlainTextEdit* keywords_;
    bool loading_ = false;
};

} // namespace settings
