#include "lang/language_texts.hpp"
#include "settings/settings_manager.hpp"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The switches are read from the whole argument vector, as given: keep it before the
    // toolkit takes out the options it knows.
    std::vector<std::string> arguments(argv, argv + argc);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());

    QApplication application(argc, argv);
    lang::LanguageTexts texts;
    return settings::run_settings_manager(static_cast<int>(pointers.size()), pointers.data(),
                                          texts);
}
