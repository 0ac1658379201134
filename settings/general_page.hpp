#pragma once

#include "settings/settings_page.hpp"

namespace lang {
class LanguageTexts;
}

class QCheckBox;
class QComboBox;

namespace settings {

// Compression, page layout, PDF version, page mode, image compression, URL detection and
// bookmarks of the current profile. Writes every user change through at once. The "Use
// bookmarks" box exists only with `show_bookmarks`; without it UseBookmarks is neither read
// nor written.
class GeneralPage : public SettingsPage {
    Q_OBJECT

public:
    GeneralPage(OptionsConnection& options, const lang::LanguageTexts& texts, bool show_bookmarks,
                QWidget* parent = nullptr);

    // Selects in each list the position equal to the property (BWImageCompression minus 2);
    // a value without an item leaves the list without selection.
    void load() override;
    // Writes the selected positions (position + 2 for the 1-bit compression; -1 for a list
    // without selection), then the check boxes.
    void store() override;

private:
    void on_user_change();

    bool show_bookmarks_;
    QComboBox* compression_;
    QComboBox* layout_;
    QComboBox* version_;
    QComboBox* mode_;
    QComboBox* bw_compression_;
    QComboBox* color_compression_;
    QCheckBox* url_autodetection_;
    QCheckBox* use_bookmarks_;
};

} // namespace settings
