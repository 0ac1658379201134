/*
 * Builds the settings page that offers the interface languages in a combo box and hands the chosen
 * name back to the language texts. The constructor does the reading: it sorts the names, fills the
 * box and preselects an entry. The store method does the writing, taking the name from the box
 * itself, so the sorted order never has to be mapped back.
 */
#include "settings/common_page.hpp"

#include "settings/ui_text.hpp"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace settings {

namespace {

// The order of a sorted list: without regard to case first, then exactly, so that names
// differing only in case keep a fixed order.
bool sorts_before(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

} // namespace

CommonPage::CommonPage(OptionsConnection& options, lang::LanguageTexts& texts, QWidget* parent)
    : SettingsPage(options, parent), texts_(texts) {
    setObjectName("common_page");
    auto* group = new QGroupBox(
        ui_text(texts, lang::TextKey::LANGUAGE_CHOISE_CAPTION, "Interface language"), this);
    language_ = new QComboBox(group);
    language_->setObjectName("language");
    language_->setMinimumWidth(180);

    QStringList names;
    for (const std::string& name : texts.language_names())
        names.append(QString::fromStdString(name));
    std::stable_sort(names.begin(), names.end(), sorts_before);
    language_->addItems(names);

    const QString in_use = QString::fromStdString(texts.language_in_use());
    int selected = 0;
    for (int i = 0; i < names.size(); ++i) {
        // A prefix is enough: "english" in use selects "English (US)". The search runs over the
        // sorted names, so its index is also the box's index.
        if (names[i].startsWith(in_use, Qt::CaseInsensitive)) {
            selected = i;
            break;
        }
    }
    language_->setCurrentIndex(selected);

    auto* group_layout = new QHBoxLayout(group);
    group_layout->addStretch(1);
    group_layout->addWidget(language_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
}

void CommonPage::store() {
    // The index is -1 when the box is empty; there is no name to record then.
    if (language_->currentIndex() < 0)
        return;
    texts_.set_language(language_->currentText().toStdString());
}

} // namespace settings
