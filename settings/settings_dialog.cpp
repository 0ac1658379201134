/*
 * Builds one fixed-size window whose profile box and tab pages work on the same options object, so
 * a profile change is seen by the pages and a page change by the profile buttons. Whether Save and
 * Delete can be pressed is kept in two flags; handlers set the flags and then call
 * apply_button_state to show them. Choosing or deleting a profile switches the options object
 * first and reloads the pages after. OK stores pages and updates the profile before closing, while
 * the other ways out only close. Page pointers stay null for pages that were not requested, so
 * code that uses them tests them first.
 */
#include "settings/settings_dialog.hpp"

#include "settings/common_page.hpp"
#include "settings/document_info_page.hpp"
#include "settings/general_page.hpp"
#include "settings/options_connection.hpp"
#include "settings/raster_page.hpp"
#include "settings/security_page.hpp"
#include "settings/ui_text.hpp"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace settings {

using lang::TextKey;

namespace {

constexpr const char* default_caption = "Settings";
constexpr const char* default_profile_name = "<default>";

} // namespace

// Compares the whole text without trimming: "<DEFAULT>" matches, " <default>" with a leading blank
// does not.
bool is_default_name(const QString& name) {
    return QString::compare(name, QLatin1String(default_profile_name), Qt::CaseInsensitive) == 0;
}

SettingsDialog::SettingsDialog(const SettingsRequest& request, OptionsConnection& options,
                               lang::LanguageTexts& texts, QWidget* parent)
    : QDialog(parent), request_(request), options_(options), texts_(texts) {
    setObjectName("settings_dialog");
    setWindowTitle(request_.caption.empty() ? QString(default_caption)
                                            : QString::fromLocal8Bit(request_.caption.c_str()));

    build_profile_box();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    tabs_->setUsesScrollButtons(false); // the dialog is as wide as all its tabs

    ok_button_ = new QPushButton("OK", this);
    ok_button_->setObjectName("ok_button");
    ok_button_->setDefault(true);
    cancel_button_ = new QPushButton("Cancel", this);
    cancel_button_->setObjectName("cancel_button");
    connect(ok_button_, &QPushButton::clicked, this, &SettingsDialog::on_ok);
    connect(cancel_button_, &QPushButton::clicked, this, &SettingsDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_button_);
    buttons->addWidget(cancel_button_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(profiles_group_);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // Setting the index from code does not emit the combo box's activated signal, so
    // on_profile_selected does not run here and the Delete flag is set by hand. Index 0 cannot be
    // deleted, hence the test for an index above 0.
    if (request_.show_profiles) {
        fill_profile_list();
        const int actual = options_.actual();
        profile_list_->setCurrentIndex(actual);
        if (actual > 0)
            delete_enabled_ = true;
    }

    build_pages();

    // The dialog keeps the size it has with the profile box; without the box the tab host
    // takes the freed room (its bottom edge stays where it is).
    const QSize size = sizeHint();
    // The size was taken above because a hidden widget no longer counts in the layout's size hint.
    if (!request_.show_profiles) {
        profiles_group_->hide();
    } else if (texts_.in_use()) {
        profiles_group_->setTitle(ui_text(texts_, TextKey::PROFILES_CAPTION, "Profiles"));
        save_button_->setText(ui_text(texts_, TextKey::SAVE_PROFILE, "Save"));
        delete_button_->setText(ui_text(texts_, TextKey::DELETE_PROFILE, "Delete"));
        cancel_button_->setText(ui_text(texts_, TextKey::CANCEL, "Cancel"));
    }
    // The captions may have changed since the first hint, so the larger width and the larger
    // height win. A first hint of 400x300 and a second of 420x260 give 420x300.
    setFixedSize(size.expandedTo(sizeHint()));

    apply_button_state();
}

void SettingsDialog::build_profile_box() {
    profiles_group_ = new QGroupBox("Profiles", this);
    profiles_group_->setObjectName("profiles_group");
    profile_list_ = new QComboBox(profiles_group_);
    profile_list_->setObjectName("profile_list");
    profile_list_->setEditable(true);
    // Without this, Enter in the field would add the typed text as an entry. The entries must come
    // from fill_profile_list alone, since their positions serve as profile indexes.
    profile_list_->setInsertPolicy(QComboBox::NoInsert);
    profile_list_->setCompleter(nullptr); // the typed name must stay as typed
    profile_list_->setMaxVisibleItems(12);
    // The width follows the 20 characters set below and not the longest name, so a long profile
    // name cannot widen the dialog.
    profile_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    profile_list_->setMinimumContentsLength(20);
    save_button_ = new QPushButton("Save", profiles_group_);
    save_button_->setObjectName("save_button");
    // Push buttons in a dialog are auto-default: one that gets the focus takes over Enter. Turning
    // this off here and for Delete leaves Enter to the dialog's default button.
    save_button_->setAutoDefault(false);
    delete_button_ = new QPushButton("Delete", profiles_group_);
    delete_button_->setObjectName("delete_button");
    delete_button_->setAutoDefault(false);

    auto* layout = new QHBoxLayout(profiles_group_);
    layout->addWidget(profile_list_, 1);
    layout->addWidget(save_button_);
    layout->addWidget(delete_button_);

    // Both activated and textEdited report user actions only. The handlers can therefore refill
    // the list and set its index without calling themselves again.
    connect(profile_list_, &QComboBox::activated, this, &SettingsDialog::on_profile_selected);
    connect(profile_list_->lineEdit(), &QLineEdit::textEdited, this,
            &SettingsDialog::on_profile_name_edited);
    connect(save_button_, &QPushButton::clicked, this, &SettingsDialog::save_profile);
    connect(delete_button_, &QPushButton::clicked, this, &SettingsDialog::delete_profile);
}

// The order of the blocks is the order of the tabs. Each page is a child of the tab widget, which
// deletes it.
void SettingsDialog::build_pages() {
    const auto add = [this](SettingsPage* page, TextKey key, const char* english) {
        tabs_->addTab(page, ui_text(texts_, key, english));
        connect(page, &SettingsPage::options_changed, this, &SettingsDialog::on_options_changed);
    };
    if (request_.show_document_info) {
        document_info_page_ = new DocumentInfoPage(options_, texts_, tabs_);
        add(document_info_page_, TextKey::DOCUMENT_INFO, "Document info");
    }
    if (request_.show_security) {
        security_page_ = new SecurityPage(options_, texts_, tabs_);
        add(security_page_, TextKey::SECURITY, "Security");
    }
    if (request_.show_general) {
        general_page_ = new GeneralPage(options_, texts_, request_.show_bookmarks, tabs_);
        add(general_page_, TextKey::GENERAL, "General");
    }
    if (request_.show_raster) {
        raster_page_ = new RasterPage(options_, texts_, tabs_);
        add(raster_page_, TextKey::RASTER, "Raster settings");
    }
    if (request_.show_common) {
        common_page_ = new CommonPage(options_, texts_, tabs_);
        add(common_page_, TextKey::OTHER, "Common");
    }
    tabs_->setCurrentIndex(0);
    // Connected last because adding the first tab already changes the current index, which would
    // call on_page_shown while the tabs are still being set up.
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsDialog::on_page_shown);
}

void SettingsDialog::on_page_shown(int index) {
    // The tab host hands the focus on to the new page when it was inside the page before;
    // it then goes to the page's first control, not to the one last used there.
    QWidget* page = tabs_->widget(index);
    QWidget* focus = QApplication::focusWidget();
    // Focus outside the page, for example on the tab bar, is left where it is.
    if (!page || !focus || !page->isAncestorOf(focus))
        return;
    // The focus chain is a ring, so the walk ends when it comes back to the page; if no control
    // qualifies, the focus stays unchanged. Visibility is tested relative to the page, and
    // controls with a focus proxy are skipped because they would pass the focus on to another
    // widget.
    for (QWidget* control = page->nextInFocusChain(); control != page;
         control = control->nextInFocusChain()) {
        if (page->isAncestorOf(control) && control->isEnabled() && control->isVisibleTo(page) &&
            (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void SettingsDialog::fill_profile_list() {
    profile_list_->clear();
    const int count = options_.profiles_count();
    for (int i = 0; i < count; ++i)
        profile_list_->addItem(options_.profile_name(i));
    // Adding to an empty combo box selects its first entry by itself. This undoes that, so each
    // caller must set the index it wants afterwards.
    profile_list_->setCurrentIndex(-1);
}

QString SettingsDialog::profile_text() const {
    return cut_text(profile_list_->currentText(), name_limit);
}

void SettingsDialog::apply_button_state() {
    save_button_->setEnabled(save_enabled_);
    delete_button_->setEnabled(delete_enabled_);
}

void SettingsDialog::reload_pages() {
    if (general_page_)
        general_page_->load();
    if (security_page_)
        security_page_->load();
    if (document_info_page_)
        document_info_page_->load();
}

void SettingsDialog::on_profile_selected(int index) {
    if (index >= 0) {
        // The pages read from the options object, so the switch must come before the reload or
        // they would show the previous profile.
        options_.set_actual(index);
        reload_pages();
    }
    if (index > 0) {
        delete_enabled_ = true;
    } else {
        save_enabled_ = false;
        delete_enabled_ = false;
    }
    apply_button_state();
}

// Delete works on the list's index, which typing does not change, so it is turned off once the
// text names no stored profile. With a profile "Work", typing "Wor" turns Save on and Delete off;
// the final "k" returns early and leaves both so, and Save then asks before overwriting.
void SettingsDialog::on_profile_name_edited() {
    if (options_.profile_name_exists(profile_text()))
        return;
    delete_enabled_ = false;
    save_enabled_ = true;
    apply_button_state();
}

void SettingsDialog::save_profile() {
    const QString name = profile_text();
    // Save goes off here and comes back with the next edit that gives a new name.
    if (name.isEmpty()) {
        save_enabled_ = false;
        apply_button_state();
        QMessageBox box(
            QMessageBox::Information, ui_text(texts_, TextKey::WARNING, "Warning"),
            ui_text(texts_, TextKey::ENTER_PROFILE_NAME_PROMPT, "Please enter profile name"),
            QMessageBox::Ok, this);
        box.exec();
        return;
    }

    if (options_.profile_name_exists(name)) {
        QMessageBox box(QMessageBox::Question, ui_text(texts_, TextKey::QUESTION, "Question"),
                        ui_text(texts_, TextKey::OVERWRITE_PROFILE_PROMPT,
                                "Would you like to overwrite existing profile ?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Enter answers No, and closing the box counts as No too, so nothing is overwritten
        // without an explicit Yes.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
        options_.update_profile();
    } else {
        options_.add_profile(name);
        fill_profile_list();
        // Selects the last entry as the new one: with three profiles at 0 to 2, the added one is
        // expected at 3. This relies on add_profile appending.
        profile_list_->setCurrentIndex(options_.profiles_count() - 1);
    }
    save_enabled_ = false;
    delete_enabled_ = true;
    apply_button_state();
}

// Ignores -1 (nothing selected) and 0, the entry that must remain. The list falls back to entry 0,
// and since setting its index emits no activated signal, the options object is switched and the
// pages are reloaded explicitly.
void SettingsDialog::delete_profile() {
    const int index = profile_list_->currentIndex();
    if (index <= 0)
        return;
    options_.remove_profile(index);
    fill_profile_list();
    profile_list_->setCurrentIndex(0);
    delete_enabled_ = false;
    apply_button_state();
    options_.set_actual(0);
    reload_pages();
}

void SettingsDialog::on_options_changed() {
    if (!request_.show_profiles)
        return;
    const QString name = profile_text();
    if (profile_list_->currentIndex() > 0) {
        delete_enabled_ = options_.profile_name_exists(name);
        save_enabled_ = !options_.options_exist();
    } else {
        // The extra name test keeps Save off while the field holds the default profile's name,
        // whatever its case.
        save_enabled_ = !options_.options_exist() && !is_default_name(name);
    }
    apply_button_state();
}

void SettingsDialog::on_ok() {
    if (raster_page_)
        raster_page_->store();
    if (common_page_)
        common_page_->store();
    if (general_page_) {
        // The page's values must be in the options object before update_profile runs. Raster
        // settings and Common hold no profile values, so they need no such update.
        general_page_->store();
        options_.update_profile();
    }
    close_dialog(accepted_result);
}

// QDialog sends Escape and the close box here as well. Its own version would give 0, which the
// caller uses for a failure before the dialog.
void SettingsDialog::reject() { close_dialog(cancelled_result); }

void SettingsDialog::close_dialog(int result) { done(result); }

} // namespace settings
