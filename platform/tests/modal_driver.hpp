#pragma once

// For the tests of the rooms with windows (the desktop window, the settings manager): they
// link Qt Widgets and GoogleTest themselves.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testing_support {

// Answers modal windows (dialogs and message boxes) as they appear, from the event loop, so
// that code which runs a modal loop can be tested without blocking. Each expected window gets
// the next action; the action must close it. A modal window that nobody expected, or one that
// its action left open, is closed and reported as a failure, so a test never hangs.
class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    ModalDriver() { schedule(); }
    ~ModalDriver() override {
        EXPECT_TRUE(actions_.empty()) << actions_.size() << " expected modal window(s) never came";
    }

    void expect(Action action) { actions_.push_back(std::move(action)); }
    int handled() const { return handled_; }

private:
    // Fresh single-shot timers, so that polling goes on inside a modal loop that an action
    // starts.
    void schedule() {
        QTimer::singleShot(5, this, [this] { poll(); });
    }

    void poll() {
        schedule();
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible())
            return;
        for (const auto& seen : seen_) {
            if (seen == window) {
                if (++stuck_polls_ > max_stuck_polls) {
                    ADD_FAILURE() << "a modal window stayed open after its action";
                    close(window);
                }
                return;
            }
        }
        stuck_polls_ = 0;
        seen_.emplace_back(window);
        if (actions_.empty()) {
            ADD_FAILURE() << "unexpected modal window \"" << window->windowTitle().toStdString()
                          << "\"";
            close(window);
            return;
        }
        Action action = std::move(actions_.front());
        actions_.pop_front();
        ++handled_;
        action(window);
    }

    static void close(QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

    static constexpr int max_stuck_polls = 2000;
    std::deque<Action> actions_;
    std::vector<QPointer<QWidget>> seen_;
    int handled_ = 0;
    int stuck_polls_ = 0;
};

// What a message box showed, and its default button.
struct ShownMessage {
    std::string caption;
    std::string text;
    std::string details; // the informative text under it
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// An action that records a message box and presses one of its buttons.
inline ModalDriver::Action answer_message(ShownMessage& shown,
                                          QMessageBox::StandardButton button = QMessageBox::Ok) {
    return [&shown, button](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got \"" << window->windowTitle().toStdString()
                          << "\"";
            window->close();
            return;
        }
        shown.caption = box->windowTitle().toStdString();
        shown.text = box->text().toStdString();
        shown.details = box->informativeText().toStdString();
        shown.icon = box->icon();
        shown.default_button = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                    : QMessageBox::NoButton;
        QAbstractButton* press = box->button(button);
        if (!press) {
            ADD_FAILURE() << "the message box has no such button";
            box->reject();
            return;
        }
        press->click();
    };
}

} // namespace testing_support
