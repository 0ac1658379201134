/*
 * Edits PDF protection: a main switch, two optional passwords, four permissions and the key
 * length. User actions go through store, which writes the whole page to the options, and then emit
 * options_changed. apply_protection_state makes the other controls follow the main switch and
 * empties the passwords while it is off. Passwords set by the program go through
 * set_password_text, whose suppress_change_ flag keeps on_password_edited from taking them for
 * typing.
 */
#include "settings/security_page.hpp"

#include "settings/options_connection.hpp"
#include "settings/ui_text.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settings {

using lang::TextKey;

namespace {

constexpr int password_limit = 1023;

QCheckBox* make_box(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QLineEdit* make_password_edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // Starts disabled; apply_protection_state enables the edit once both protection and the box
    // for this password are ticked.
    edit->setEnabled(false);
    return edit;
}

} // namespace

SecurityPage::SecurityPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                           QWidget* parent)
    : SettingsPage(options, parent) {
    setObjectName("security_page");
    const auto text = [&texts](TextKey key, const char* english) {
        return ui_text(texts, key, english);
    };

    // The page sits in a frame of its own.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(frame);

    protection_ =
        make_box(frame, "protection", text(TextKey::ENABLE_PROTECTION, "Enable PDF Secuity"));
    user_password_enabled_ = make_box(frame, "user_password_enabled",
                                      text(TextKey::ENABLE_USER_PASSWORD, "Enable user password"));
    user_password_ = make_password_edit(frame, "user_password");
    owner_password_enabled_ =
        make_box(frame, "owner_password_enabled",
                 text(TextKey::ENABLE_OWNER_PASSWORD, "Enable owner password"));
    owner_password_ = make_password_edit(frame, "owner_password");

    auto* permissions = new QGroupBox(text(TextKey::PDF_PROTECTION, "PDF Protection"), frame);
    copy_information_ =
        make_box(permissions, "copy_information",
                 text(TextKey::ENABLE_COPYING_INFORMATION, "Enable copying information"));
    modify_annotation_ =
        make_box(permissions, "modify_annotation",
                 text(TextKey::ENABLE_MODIFYING_ANNOTATION, "Enable modifying annotation"));
    modify_structure_ =
        make_box(permissions, "modify_structure",
                 text(TextKey::ENABLE_MODIFYING_STRUCTURE, "Enable modifying structure"));
    printing_ =
        make_box(permissions, "printing", text(TextKey::ENABLE_PRINTING, "Enable printing"));
    auto* permission_layout = new QVBoxLayout(permissions);
    for (QCheckBox* box : {copy_information_, modify_annotation_, modify_structure_, printing_})
        permission_layout->addWidget(box);

    auto* encryption = new QGroupBox(text(TextKey::ENCRIPTION, "Encryption"), frame);
    auto* key_label = new QLabel(text(TextKey::KEY_LENGTH, "Key length:"), encryption);
    key_length_ = new QComboBox(encryption);
    key_length_->setObjectName("key_length");
    // The position is stored, not the number of bits: 0 means 40 bit and 1 means 128 bit. The
    // order must stay as it is.
    key_length_->addItems({"40  bit", "128 bit"});
    key_label->setBuddy(key_length_);
    auto* encryption_layout = new QHBoxLayout(encryption);
    encryption_layout->addWidget(key_label);
    encryption_layout->addWidget(key_length_);
    encryption_layout->addStretch(1);

    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);
    grid->addWidget(protection_, 0, 0, 1, 2);
    // Row 1 holds no control and is just a gap below the main switch; row 6 takes up spare height.
    grid->setRowMinimumHeight(1, 6);
    grid->addWidget(user_password_enabled_, 2, 0);
    grid->addWidget(owner_password_enabled_, 2, 1);
    grid->addWidget(user_password_, 3, 0);
    grid->addWidget(owner_password_, 3, 1);
    grid->addWidget(permissions, 4, 0, 1, 2);
    grid->addWidget(encryption, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);

    setTabOrder(protection_, user_password_enabled_);
    setTabOrder(user_password_enabled_, user_password_);
    setTabOrder(user_password_, owner_password_enabled_);
    setTabOrder(owner_password_enabled_, owner_password_);
    setTabOrder(owner_password_, copy_information_);
    setTabOrder(copy_information_, modify_annotation_);
    setTabOrder(modify_annotation_, modify_structure_);
    setTabOrder(modify_structure_, printing_);
    setTabOrder(printing_, key_length_);

    // clicked is not sent by setChecked, so load and apply_protection_state can change the boxes
    // without starting another store.
    for (QCheckBox* box : {protection_, user_password_enabled_, owner_password_enabled_,
                           copy_information_, modify_annotation_, modify_structure_, printing_})
        connect(box, &QCheckBox::clicked, this, &SecurityPage::on_check_box_clicked);
    connect(key_length_, &QComboBox::activated, this, &SecurityPage::on_key_length_chosen);
    connect(user_password_, &QLineEdit::textChanged, this, &SecurityPage::on_password_edited);
    connect(owner_password_, &QLineEdit::textChanged, this, &SecurityPage::on_password_edited);

    load();
}

void SecurityPage::set_password_text(QLineEdit* edit, const QString& text) {
    // The modified marks alone would not be enough. When one password is cleared while the other
    // edit is still marked from typing, on_password_edited would see that mark and call store
    // again in the middle of the running store or load.
    suppress_change_ = true;
    edit->setText(text); // also clears the edit's modified mark
    edit->setModified(false);
    suppress_change_ = false;
}

void SecurityPage::load() {
    // The items were added in the constructor, so the position can be selected here; a value
    // without an item clears the selection.
    key_length_->setCurrentIndex(options_.number(Option::KeyLength));
    protection_->setChecked(options_.number(Option::PdfProtectionEnabled) != 0);

    const QString user = options_.text(Option::UserPassword);
    // No property says whether a password is in use; the box is derived from the text. A box
    // ticked without a password being typed is therefore unticked again by the next load.
    user_password_enabled_->setChecked(!user.isEmpty());
    set_password_text(user_password_, user);
    const QString owner = options_.text(Option::OwnerPassword);
    owner_password_enabled_->setChecked(!owner.isEmpty());
    set_password_text(owner_password_, owner);

    copy_information_->setChecked(options_.number(Option::EnableCopyInformation) != 0);
    modify_annotation_->setChecked(options_.number(Option::EnableModifyAnnotation) != 0);
    modify_structure_->setChecked(options_.number(Option::EnableModifyStructure) != 0);
    printing_->setChecked(options_.number(Option::EnablePrinting) != 0);

    // Must come last, since it works from the boxes set above. With protection off it also writes
    // empty passwords to the options, so load is not purely a reading call.
    apply_protection_state();
}

void SecurityPage::store() {
    const auto flag = [](const QCheckBox* box) { return box->isChecked() ? 1 : 0; };
    options_.set_number(Option::KeyLength, key_length_->currentIndex());
    options_.set_number(Option::PdfProtectionEnabled, flag(protection_));
    options_.set_number(Option::EnableCopyInformation, flag(copy_information_));
    options_.set_number(Option::EnableModifyAnnotation, flag(modify_annotation_));
    options_.set_number(Option::EnableModifyStructure, flag(modify_structure_));
    options_.set_number(Option::EnablePrinting, flag(printing_));

    // Unticking a box drops its password. With "abc" in the edit and the box unticked, the edit is
    // emptied first and the lines below then write an empty text. This has to happen before the
    // texts are read.
    if (!user_password_enabled_->isChecked())
        set_password_text(user_password_, QString());
    if (!owner_password_enabled_->isChecked())
        set_password_text(owner_password_, QString());

    // The cut applies to the stored text; the edit keeps what was typed, even beyond the limit.
    options_.set_text(Option::UserPassword, cut_text(user_password_->text(), password_limit));
    options_.set_text(Option::OwnerPassword, cut_text(owner_password_->text(), password_limit));
}

void SecurityPage::apply_protection_state() {
    const bool protect = protection_->isChecked();
    // The password edits depend on two boxes, so they are handled apart from the controls below,
    // which follow the main switch alone.
    user_password_->setEnabled(protect && user_password_enabled_->isChecked());
    owner_password_->setEnabled(protect && owner_password_enabled_->isChecked());
    // The list type is spelled out because the pointers have different classes, and a plain braced
    // list could not deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{
             key_length_, copy_information_, modify_annotation_, modify_structure_, printing_,
             user_password_enabled_, owner_password_enabled_})
        control->setEnabled(protect);

    // Clears edits, options and boxes together so that they agree: a later store finds unticked
    // boxes and empty edits. The permission boxes and the key length are merely disabled and keep
    // their values.
    if (!protect) {
        set_password_text(user_password_, QString());
        options_.set_text(Option::UserPassword, QString());
        set_password_text(owner_password_, QString());
        options_.set_text(Option::OwnerPassword, QString());
        user_password_enabled_->setChecked(false);
        owner_password_enabled_->setChecked(false);
    }
}

void SecurityPage::on_check_box_clicked() {
    // store works with the boxes as the user left them; the enabled states follow afterwards.
    // Ticking the user password box first stores a still empty password and then enables its edit
    // for typing. When protection is switched off, the passwords are emptied in the last step,
    // after the signal.
    store();
    emit options_changed();
    apply_protection_state();
}

void SecurityPage::on_key_length_chosen() {
    // Unlike a check box, the key length does not decide which controls are enabled, so no state
    // has to be applied.
    store();
    emit options_changed();
}

void SecurityPage::on_password_edited() {
    if (suppress_change_)
        return;
    // One mark is enough, as store writes both passwords anyway. Typing sets the mark before
    // textChanged is sent, and it stays until set_password_text replaces the text.
    if (!user_password_->isModified() && !owner_password_->isModified())
        return;
    store();
    emit options_changed();
}

} // namespace settings
