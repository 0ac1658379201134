/*
 * Builds an editor page for four texts of the options object and writes them back while the user
 * types. The constructor creates the fields, connects their change signals and then calls load,
 * which fills them from options_. From there an edit runs through on_text_changed, which stores
 * the four texts together and emits options_changed. The loading_ flag and the modified marks of
 * the fields tell typing apart from text set by the program.
 */
#include "settings/document_info_page.hpp"

#include "settings/options_connection.hpp"
#include "settings/ui_text.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace settings {

using lang::TextKey;

namespace {

constexpr int text_limit = 4095;

} // namespace

DocumentInfoPage::DocumentInfoPage(OptionsConnection& options, const lang::LanguageTexts& texts,
                                   QWidget* parent)
    : SettingsPage(options, parent) {
    setObjectName("document_info_page");
    auto* layout = new QVBoxLayout(this);
    const auto add_field = [this, layout, &texts](TextKey key, const char* english,
                                                  QWidget* field) {
        auto* label = new QLabel(ui_text(texts, key, english), this);
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
        layout->addSpacing(4);
    };

    title_ = new QLineEdit(this);
    title_->setObjectName("title");
    author_ = new QLineEdit(this);
    author_->setObjectName("author");
    subject_ = new QLineEdit(this);
    subject_->setObjectName("subject");
    keywords_ = new QPlainTextEdit(this);
    keywords_->setObjectName("keywords");
    keywords_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the keywords.
    keywords_->setTabChangesFocus(true);

    add_field(TextKey::TITLE_CAPTION, "Title:", title_);
    add_field(TextKey::AUTHOR_CAPTION, "Author:", author_);
    add_field(TextKey::SUBJECT_CAPTION, "Subject:", subject_);
    add_field(TextKey::KEYWORDS_CAPTION, "Keywords:", keywords_);
    layout->setStretchFactor(keywords_, 1);

    for (QLineEdit* edit : {title_, author_, subject_})
        connect(edit, &QLineEdit::textChanged, this, &DocumentInfoPage::on_text_changed);
    connect(keywords_, &QPlainTextEdit::textChanged, this, &DocumentInfoPage::on_text_changed);

    load();
}

void DocumentInfoPage::load() {
    // setText and setPlainText send textChanged at once. Without this flag, filling the title
    // could store while the author field still holds the old text and its modified mark from
    // typing, and that old author would overwrite the one about to be read.
    loading_ = true;
    title_->setText(options_.text(Option::Title));
    title_->setModified(false);
    author_->setText(options_.text(Option::Author));
    author_->setModified(false);
    subject_->setText(options_.text(Option::Subject));
    subject_->setModified(false);
    keywords_->setPlainText(options_.text(Option::Keywords));
    keywords_->document()->setModified(false);
    loading_ = false;
}

void DocumentInfoPage::store() {
    options_.set_text(Option::Title, cut_text(title_->text(), text_limit));
    options_.set_text(Option::Author, cut_text(author_->text(), text_limit));
    options_.set_text(Option::Subject, cut_text(subject_->text(), text_limit));
    options_.set_text(Option::Keywords, cut_text(keywords_->toPlainText(), text_limit));
}

void DocumentInfoPage::on_text_changed() {
    if (loading_)
        return;
    if (!title_->isModified() && !author_->isModified() && !subject_->isModified() &&
        !keywords_->document()->isModified())
        return;
    // Stored before the signal, so that a receiver reading the options finds the new texts.
    store();
    emit options_changed();
}

} // namespace settings
