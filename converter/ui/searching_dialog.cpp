/*
 * Builds the window shown during a folder search and closes it in one of two ways that share
 * `finished_`. `finish` sets the flag and closes silently; `reject` posts UM_SEARCH_CANCELLED to
 * the owner's handle only while the flag is still clear. Both end in QDialog::reject, so the
 * dialog's result does not tell the two apart.
 */
#include "converter/ui/searching_dialog.hpp"

#include "converter/ui/commands.hpp"
#include "converter/ui/program_info.hpp"
#include "converter/ui/ui_text.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

SearchingDialog::SearchingDialog(const lang::LanguageTexts& texts,
                                 platform::WindowHandle owner_handle, QWidget* parent)
    : QDialog(parent), owner_(owner_handle) {
    setWindowTitle(QString::fromUtf8(program_caption));
    setWindowModality(Qt::ApplicationModal);

    // A busy bar stands for the searching animation.
    animation_ = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show motion instead of a percentage.
    animation_->setRange(0, 0);
    animation_->setTextVisible(false);
    animation_->setFixedSize(88, 16);

    label_ = new QLabel(ui_text(texts, lang::TextKey::SEARCHING_CAPTION), this);
    label_->setAlignment(Qt::AlignCenter);

    cancel_ = new QPushButton(ui_text(texts, lang::TextKey::CANCEL), this);
    cancel_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &SearchingDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(animation_, 0, Qt::AlignHCenter);
    layout->addWidget(label_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(220);
}

void SearchingDialog::finish() {
    finished_ = true;
    QDialog::reject();
}

void SearchingDialog::reject() {
    if (!finished_) {
        // Set before posting, so a second Cancel, Escape or close posts no second message.
        finished_ = true;
        platform::post_message(owner_, UM_SEARCH_CANCELLED);
    }
    QDialog::reject();
}

} // namespace ui
