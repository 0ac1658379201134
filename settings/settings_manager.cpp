/*
 * Turns one program start into one modal dialog and an exit code. The options object is made first
 * and lent to run_dialog, which wraps it for the dialog's lifetime and returns the dialog's
 * result. Failures before that point show a message box and return at once; a standard exception
 * from the dialog becomes an exit code without a message.
 */
#include "settings/settings_manager.hpp"

#include "platform/com/apartment.hpp"
#include "settings/options_connection.hpp"
#include "settings/settings_dialog.hpp"
#include "settings/settings_request.hpp"
#include "tallowray/itallowray.hpp"
#include "tallowray/registration_hint.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>

#include <exception>
#include <memory>
#include <string>
#include <variant>

namespace settings {

namespace {

// These two values must stay apart from the dialog's own results, 1 and 2.
constexpr int failure_before_dialog = 0;
constexpr int dialog_not_made = -1;

void show_message(const char* text, const std::string& details = {}) {
    QMessageBox box(QMessageBox::Information, message_caption, text, QMessageBox::Ok);
    if (!details.empty())
        box.setInformativeText(QString::fromStdString(details));
    box.exec();
}

// The window given by its X11 id, or null where the platform has no X11 windows.
std::unique_ptr<QWindow> foreign_window(std::uint32_t id) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::unique_ptr<QWindow>(QWindow::fromWinId(static_cast<WId>(id)));
}

int run_dialog(const SettingsRequest& request, tallowray::ITallowray& object,
               lang::LanguageTexts& texts) {
    // The dialog refers to both the connection and the owner window, so they are declared before
    // it and destroyed after it.
    OptionsConnection options(object);
    std::unique_ptr<QWindow> owner_window;
    QWidget* owner = nullptr;
    if (request.parent_window)
        owner_window = foreign_window(*request.parent_window);
    else
        owner = QApplication::activeWindow();

    SettingsDialog dialog(request, options, texts, owner);
    if (owner_window) {
        dialog.winId(); // makes the dialog's window so that it can name its owner
        dialog.windowHandle()->setTransientParent(owner_window.get());
    }
    return dialog.exec();
}

} // namespace

int run_settings_manager(int argc, char** argv, lang::LanguageTexts& texts) {
    // Declared before the COM pointer so that it is destroyed after it, on the early returns too.
    com::Apartment apartment;

    com::Ptr<tallowray::ITallowray> options;
    if (com::failed(tallowray::create(options)) || !options) {
        show_message("Cannot connect to ITallowray !", tallowray::cannot_create_message());
        return failure_before_dialog;
    }

    const auto parsed = parse_command_line(argc, argv);
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        show_message(error_message(*error));
        return failure_before_dialog;
    }

    int result = dialog_not_made;
    try {
        result = run_dialog(std::get<SettingsRequest>(parsed), *options.get(), texts);
    } catch (const std::exception&) {
        result = dialog_not_made;
    }
    // Released while the apartment still exists; the connection that used the object ended with
    // run_dialog.
    options.reset();
    return result;
}

} // namespace settings
