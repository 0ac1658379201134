/*
 * Gives the dialog tests a real settings dialog over the test's own store, plus helpers that act
 * on it as a user would. A test seeds the store, calls open() with command line switches, works on
 * controls found by object name, and ends with press_ok() or press_cancel(). Those also release
 * the options object, and only then is the store file ready to be examined.
 */
#pragma once

#include "key_script.hpp"
#include "qt_printing.hpp"
#include "server_fixture.hpp"
#include "settings/settings_dialog.hpp"
#include "settings/settings_request.hpp"

#include "platform/tests/modal_driver.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <variant>

namespace settings_testing {

using testing_support::answer_message;
using testing_support::ModalDriver;
using testing_support::ShownMessage;

// The request a command line makes, through the real parser.
inline settings::SettingsRequest request_for(std::vector<std::string> switches) {
    // The pointers lead into the strings of `program` and `switches`, so both must stay alive and
    // unchanged until the parser has returned.
    std::vector<char*> argv;
    std::string program = "optwright";
    argv.push_back(program.data());
    for (std::string& s : switches)
        argv.push_back(s.data());
    const auto parsed = settings::parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(std::holds_alternative<settings::SettingsRequest>(parsed));
    // EXPECT does not stop the test, so a refused command line yields a default request here
    // instead of an exception from std::get.
    return std::holds_alternative<settings::SettingsRequest>(parsed)
               ? std::get<settings::SettingsRequest>(parsed)
               : settings::SettingsRequest{};
}

// A settings dialog on a fresh options object of the test's store, shown and active.
class DialogTest : public ServerTest {
protected:
    void open(const std::vector<std::string>& switches) {
        // The order matters: the connection is built on the options object, and the dialog on the
        // connection and the texts.
        options_ = make_options();
        ASSERT_TRUE(options_);
        connection_ = std::make_unique<settings::OptionsConnection>(*options_.get());
        texts_ = std::make_unique<lang::LanguageTexts>(program_directory());
        dialog_ = std::make_unique<settings::SettingsDialog>(request_for(switches), *connection_,
                                                             *texts_);
        dialog_->show();
        dialog_->activateWindow();
        // Key scripts go to QApplication::focusWidget(), which is null until a window of the
        // program is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }

    // Closes the dialog with a button and releases the options object, which writes the
    // store.
    void close_with(const char* button) {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        EXPECT_FALSE(dialog_->isVisible());
        release();
    }
    void press_ok() { close_with("ok_button"); }
    void press_cancel() { close_with("cancel_button"); }

    void release() {
        // Taken down in reverse order of building, so that neither the dialog nor the connection
        // outlives what it was built on.
        dialog_.reset();
        connection_.reset();
        options_.reset();
    }

    template <class Widget> Widget* find(const char* name) const {
        auto* widget = dialog_->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << "no control " << name;
        return widget;
    }

    QComboBox* profile_list() const { return find<QComboBox>("profile_list"); }
    bool save_enabled() const { return find<QPushButton>("save_button")->isEnabled(); }
    bool delete_enabled() const { return find<QPushButton>("delete_button")->isEnabled(); }

    QStringList tab_titles() const {
        QStringList titles;
        auto* tabs = find<QTabWidget>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }

    // Shows the page of a control, as a click on its tab does.
    void show_page_of(QWidget* control) {
        // A control on a hidden page can't take the focus. One outside the tabs, such as the
        // profile list, matches no page and leaves the current tab alone.
        auto* tabs = find<QTabWidget>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(control))
                tabs->setCurrentIndex(i);
    }

    // Picks an item of a list as the user does from its drop-down.
    void choose(QComboBox* list, int index) {
        show_page_of(list);
        list->setCurrentIndex(index);
        // QComboBox emits activated() only for a choice by the user, not for setCurrentIndex(), so
        // it is emitted by hand.
        emit list->activated(index);
    }
    void choose(const char* list, int index) { choose(find<QComboBox>(list), index); }

    void click(const char* control) {
        auto* widget = find<QAbstractButton>(control);
        show_page_of(widget);
        // Clicks near the left edge, because a check box reacts only on its indicator and label,
        // and the middle of a wide one may lie beyond them.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
    }

    // Replaces the text of a field by typing, as the user does.
    void type_into(QWidget* field, const QString& text) {
        show_page_of(field);
        field->setFocus();
        // Selects everything and deletes it, so an empty `text` leaves the field empty.
        type_script("[A][B]");
        QTest::keyClicks(field, text);
    }
    void type_into(const char* field, const QString& text) {
        type_into(find<QWidget>(field), text);
    }
    void type_profile_name(const QString& name) { type_into(profile_list()->lineEdit(), name); }

    // Declared in the order of building, so a test that ends without release() also destroys the
    // dialog first.
    com::Ptr<tallowray::ITallowray> options_;
    std::unique_ptr<settings::OptionsConnection> connection_;
    std::unique_ptr<lang::LanguageTexts> texts_;
    std::unique_ptr<settings::SettingsDialog> dialog_;
};

// Option setters for seeding profiles.
inline std::function<void(tallowray::ITallowray&)> with_title(std::string title) {
    // The title is captured by value because the setter runs later, when the profile is seeded.
    return [title](tallowray::ITallowray& o) { o.put_Title(bstr(title).get()); };
}

} // namespace settings_testing
