#pragma once

#include "settings/settings_request.hpp"

#include <QDialog>

namespace lang {
class LanguageTexts;
}

class QComboBox;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace settings {

class CommonPage;
class DocumentInfoPage;
class GeneralPage;
class OptionsConnection;
class RasterPage;
class SecurityPage;

// True for the default profile's name "<default>", compared without regard to case.
bool is_default_name(const QString& name);

// The settings manager's one window: the profile box (an editable list of the profiles with
// Save and Delete), a tab host with the pages the request asks for, in the fixed order
// Document info, Security, General, Raster settings, Common, and OK and Cancel. Closes with
// result 1 for OK and 2 for Cancel, Escape and the close box.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int accepted_result = 1;
    static constexpr int cancelled_result = 2;
    // Profile names are read from the list's field up to this many characters.
    static constexpr int name_limit = 1023;

    SettingsDialog(const SettingsRequest& request, OptionsConnection& options,
                   lang::LanguageTexts& texts, QWidget* parent = nullptr);

    // Cancel, Escape and the close box: nothing more is stored.
    void reject() override;

    // Loads the General, Security and Document info pages (those that exist) from the current
    // profile. The Raster settings and Common pages hold no profile values.
    void reload_pages();

private:
    void build_profile_box();
    void build_pages();
    void fill_profile_list();
    QString profile_text() const;
    void apply_button_state();
    void on_page_shown(int index);

    void on_profile_selected(int index);
    void on_profile_name_edited();
    void save_profile();
    void delete_profile();
    void on_options_changed();
    void on_ok();
    void close_dialog(int result);

    SettingsRequest request_;
    OptionsConnection& options_;
    lang::LanguageTexts& texts_;

    QGroupBox* profiles_group_ = nullptr;
    QComboBox* profile_list_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    bool save_enabled_ = false;
    bool delete_enabled_ = false;

    DocumentInfoPage* document_info_page_ = nullptr;
    SecurityPage* security_page_ = nullptr;
    GeneralPage* general_page_ = nullptr;
    RasterPage* raster_page_ = nullptr;
    CommonPage* common_page_ = nullptr;
};

} // namespace settings
