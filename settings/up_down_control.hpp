#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace settings {

// A pair of arrow buttons attached to a line edit that holds a number: the up arrow (and the
// Up key in the edit) adds one, the down arrow (and the Down key) takes one away, within
// [minimum, maximum]; the new number is written into the edit in decimal. A text that is not a
// number counts as the minimum. The buttons never take the focus.
class UpDownControl : public QWidget {
    Q_OBJECT

public:
    UpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent = nullptr);

    void step(int delta);

    QToolButton* up_button() const { return up_; }
    QToolButton* down_button() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
    int minimum_;
    int maximum_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace settings
