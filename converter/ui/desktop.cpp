#include "converter/ui/desktop.hpp"

#include "converter/ui/handover.hpp"
#include "converter/ui/main_frame.hpp"
#include "lang/language_texts.hpp"

#include <QApplication>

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

bool hand_over_to_running_window(int argc, char** argv) {
    return handover::hand_over_arguments(argc, argv);
}

} // namespace ui
