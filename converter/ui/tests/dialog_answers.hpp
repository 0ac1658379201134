#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui_testing {

// What a message box showed before the test answered it.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers modal dialogs as they open: every 5 ms it looks at the active modal widget and hands
// the first one of type T that it has not answered yet to `answer`. Message boxes are recorded.
class DialogAnswers {
public:
    DialogAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }

    // Adds an answer for the next dialog of type T.
    template <typename T> void then(std::function<void(T&)> answer) {
        rules_.push_back({[](QWidget& w) { return qobject_cast<T*>(&w) != nullptr; },
                          [answer](QWidget& w) { answer(*qobject_cast<T*>(&w)); }});
    }
    // Answers the next message box with `button`.
    void then_box(QMessageBox::StandardButton button) {
        then<QMessageBox>([button](QMessageBox& box) { box.button(button)->click(); });
    }

    const std::vector<SeenBox>& boxes() const { return boxes_; }
    bool all_answered() const { return rules_.empty(); }

private:
    struct Rule {
        std::function<bool(QWidget&)> matches;
        std::function<void(QWidget&)> answer;
    };

    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        const bool expected = !rules_.empty() && rules_.front().matches(*modal);
        if (!expected && !box)
            return; // another modal window (the progress window) is not ours to answer
        last_ = modal;
        if (box)
            boxes_.push_back({box->windowTitle(), box->text(), box->icon()});
        if (!expected) {
            box->done(QMessageBox::Cancel); // unexpected: recorded and closed
            return;
        }
        const Rule rule = rules_.front();
        rules_.erase(rules_.begin());
        rule.answer(*modal);
    }

    QTimer timer_;
    std::vector<Rule> rules_;
    std::vector<SeenBox> boxes_;
    QPointer<QWidget> last_;
};

} // namespace ui_testing
