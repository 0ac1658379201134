#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>

namespace settings_testing {

// Types a key script into whatever widget has the focus at each step, as a user would:
// plain characters are typed as they are; [L] [R] [U] [D] are the arrow keys, [H] Home,
// [E] End, [B] Backspace, [A] Ctrl+A, [V] Ctrl+V.
inline void type_script(const QString& script) {
    for (qsizetype i = 0; i < script.size(); ++i) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        if (script[i] == '[' && i + 2 < script.size() && script[i + 2] == ']') {
            const QChar code = script[i + 1];
            i += 2;
            if (code == 'L')
                QTest::keyClick(target, Qt::Key_Left);
            else if (code == 'R')
                QTest::keyClick(target, Qt::Key_Right);
            else if (code == 'U')
                QTest::keyClick(target, Qt::Key_Up);
            else if (code == 'D')
                QTest::keyClick(target, Qt::Key_Down);
            else if (code == 'H')
                QTest::keyClick(target, Qt::Key_Home);
            else if (code == 'E')
                QTest::keyClick(target, Qt::Key_End);
            else if (code == 'B')
                QTest::keyClick(target, Qt::Key_Backspace);
            else if (code == 'A')
                QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            else if (code == 'V')
                QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            continue;
        }
        const QChar c = script[i];
        if (c.unicode() < 128) {
            QTest::keyClicks(target, QString(c));
        } else {
            // QTest knows key codes for ASCII only; others go as text with their code.
            const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
        }
    }
}

} // namespace settings_testing
