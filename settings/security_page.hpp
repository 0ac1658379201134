#pragma once

#include "settings/settings_page.hpp"

namespace lang {
class LanguageTexts;
}

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace settings {

// Protection, passwords, permissions and key length of the current profile. Writes every
// user change through at once. The password edits mask their text and are read up to 1023
// characters.
class SecurityPage : public SettingsPage {
    Q_OBJECT

public:
    SecurityPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                 QWidget* parent = nullptr);

    void load() override;
    void store() override;

    // Enables the controls from the protection box and, when protection is off, empties both
    // password edits, writes empty passwords and unchecks both password boxes. The permission
    // boxes keep their marks.
    void apply_protection_state();

private:
    // Puts `text` into a password edit without counting it as a user change.
    void set_password_text(QLineEdit* edit, const QString& text);
    void on_check_box_clicked();
    void on_key_length_chosen();
    void on_password_edited();

    QCheckBox* protection_;
    QCheckBox* user_password_enabled_;
    QLineEdit* user_password_;
    QCheckBox* owner_password_enabled_;
    QLineEdit* owner_password_;
    QCheckBox* copy_information_;
    QCheckBox* modify_annotation_;
    QCheckBox* modify_structure_;
    QCheckBox* printing_;
    QComboBox* key_length_;
    // Set while the page itself writes into a password edit.
    bool suppress_change_ = false;
};

} // namespace settings
