/*
 * Steps a number that lives only as text in a line edit. Arrow clicks and filtered key presses
 * both end in step(). It reads the edit afresh, so typed changes count at the next step.
 */
#include "settings/up_down_control.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace settings {

namespace {

QToolButton* make_arrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow down repeats clicked, and with it the step.
    button->setAutoRepeat(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(16);
    return button;
}

} // namespace

UpDownControl::UpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum),
      up_(make_arrow(Qt::UpArrow, this)), down_(make_arrow(Qt::DownArrow, this)) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    buddy_->installEventFilter(this);
}

void UpDownControl::step(int delta) {
    bool ok = false;
    int value = buddy_->text().toInt(&ok);
    // Empty or overflowing text fails too, and delta still applies: with 0 to 10, up gives 1, down
    // stays at 0.
    if (!ok)
        value = minimum_;
    // Typed text may lie outside the range: with maximum 10, 50 stepped down becomes 10.
    value = std::clamp(value + delta, minimum_, maximum_);
    buddy_->setText(QString::number(value));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up ? 1 : -1);
            // Consumes the key, so the edit does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace settings
