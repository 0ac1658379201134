#pragma once

#include "settings/settings_page.hpp"

namespace lang {
class LanguageTexts;
}

class QComboBox;

namespace settings {

// The interface language of both programs. Lists every known language, sorted; selects the
// first whose name begins with the language in use (without regard to case), else the first.
// At OK records the selected name as the language in use, also when it was not changed; the
// texts on screen stay as they are until the programs start again.
class CommonPage : public SettingsPage {
    Q_OBJECT

public:
    CommonPage(OptionsConnection& options, lang::LanguageTexts& texts, QWidget* parent = nullptr);

    // Nothing to load: the list is filled once, at creation.
    void load() override {}
    void store() override;

private:
    lang::LanguageTexts& texts_;
    QComboBox* language_;
};

} // namespace settings
