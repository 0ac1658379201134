#include "converter/ui/desktop.hpp"

#include "converter/engine/conversion_session.hpp"
#include "converter/ui/gui_progress_window.hpp"
#include "converter/ui/main_frame.hpp"
#include "lang/language_texts.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace ui {

int run_desktop(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("folionic"));
    lang::LanguageTexts texts;
    MainFrame frame(texts, Preferences());
    frame.listen_for_handover();
    frame.show();
    QApplication::exec();
    return 0;
}

std::optional<std::vector<std::string>>
convert_with_progress_window(const engine::SessionSettings& settings) {
    if (!display_available())
        return std::nullopt;
    int argc = 1;
    char name[] = "folionic";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    engine::ConversionSession session(settings, gui_progress_window_factory());
    if (!session.start())
        return std::vector<std::string>{"Cannot start the conversion."};
    // The event loop serves the progress window until the worker is done; the worker ends on
    // every way out, and a thread that ended without its signal ends the wait too.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (session.done_event.is_set() || !session.is_running())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    session.stop();
    return session.problems();
}

} // namespace ui
