#pragma once

#include <QLineEdit>
#include <QString>

namespace settings {

// A line edit that takes only the characters of one set, at most `limit` of them, and can hand
// the focus on to the next control of the tab order once it is full.
//
// - A typed printable character outside the set is dropped with the default beep; keys typed
//   with Ctrl or Alt held down pass unfiltered (shortcuts such as paste).
// - Any other change by the user (paste, drop, middle-click paste) is carried out and then
//   tested: a text with a character outside the set is replaced by the text before the change,
//   the caret goes to the start and the beep sounds.
// - With automatic advance, after a typed character and on the Right key, a caret standing at
//   the text limit moves the focus to the next control; that Right key goes no further.
class DigitEdit : public QLineEdit {
    Q_OBJECT

public:
    DigitEdit(QString allowed, int limit, bool auto_advance, QWidget* parent = nullptr);

    // Sets the text from the program. Refused, with the beep, when `text` holds a character
    // outside the set or is longer than the limit; the field then keeps its text.
    bool set_digits(const QString& text);

    // True when every character of `text` is in the set.
    bool is_allowed(const QString& text) const;

    // Sounds the default beep and reports it through `beeped`.
    void beep();

signals:
    void beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void on_text_changed(const QString& text);
    void on_text_edited(const QString& text);

    QString allowed_;
    bool auto_advance_;
    QString last_allowed_text_;
};

} // namespace settings
