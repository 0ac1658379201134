/*
 * Restricts a line edit to a set of characters in two stages. Key presses are tested before they
 * reach QLineEdit; changes that arrive by other ways are tested afterwards and undone from the
 * last allowed text, which is kept up to date on every change.
 */
#include "settings/digit_edit.hpp"

#include <QApplication>
#include <QKeyEvent>

namespace settings {

namespace {

// A character the user types as text, as opposed to control codes (backspace, delete).
bool is_typed_character(QChar c) { return c.unicode() >= 32 && c.unicode() != 127; }

} // namespace

DigitEdit::DigitEdit(QString allowed, int limit, bool auto_advance, QWidget* parent)
    : QLineEdit(parent), allowed_(std::move(allowed)), auto_advance_(auto_advance) {
    setMaxLength(limit);
    // textChanged also follows setText, textEdited only the user's edits; so restoring the text in
    // on_text_edited does not call that method again.
    connect(this, &QLineEdit::textChanged, this, &DigitEdit::on_text_changed);
    connect(this, &QLineEdit::textEdited, this, &DigitEdit::on_text_edited);
}

bool DigitEdit::is_allowed(const QString& text) const {
    for (QChar c : text)
        if (!allowed_.contains(c))
            return false;
    return true;
}

bool DigitEdit::set_digits(const QString& text) {
    if (!is_allowed(text) || text.size() > maxLength()) {
        beep();
        return false;
    }
    setText(text);
    return true;
}

void DigitEdit::beep() {
    QApplication::beep();
    emit beeped();
}

void DigitEdit::on_text_changed(const QString& text) {
    // A refused text is not remembered, so on_text_edited still finds the text from before the
    // paste.
    if (is_allowed(text))
        last_allowed_text_ = text;
}

void DigitEdit::on_text_edited(const QString& text) {
    if (is_allowed(text))
        return;
    setText(last_allowed_text_);
    setCursorPosition(0);
    beep();
}

void DigitEdit::keyPressEvent(QKeyEvent* event) {
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);

    if (event->key() == Qt::Key_Right && !shortcut && auto_advance_ &&
        cursorPosition() == maxLength()) {
        event->accept();
        focusNextChild();
        return;
    }

    const QString typed = event->text();
    bool is_text = false;
    if (!shortcut) {
        for (QChar c : typed) {
            if (!is_typed_character(c))
                continue;
            is_text = true;
            if (!allowed_.contains(c)) {
                event->accept();
                beep();
                return;
            }
        }
    }

    // The base class inserts the character and moves the caret, so the test for a full field must
    // come after it.
    QLineEdit::keyPressEvent(event);

    if (is_text && auto_advance_ && cursorPosition() == maxLength())
        focusNextChild();
}

} // namespace settings
