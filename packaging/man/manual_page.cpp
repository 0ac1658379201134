// Makes a manual page from its template and the program's option table, so the page lists
// exactly the options the program parses.
//     manual_page folionic|optwright TEMPLATE OUTPUT
// The template's line "@OPTIONS@" becomes one tagged paragraph per option; "@VERSION@"
// anywhere becomes the version. Exit code 0, or 1 with a line on standard error.
#include "converter/cli/command_line.hpp"
#include "settings/settings_request.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Text as troff shows it: backslashes and dashes escaped, no line starting with a control
// character.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// A glossary as a sentence: first letter up, a full stop at the end, a blank after a comma.
std::string sentence(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', comma + 1))
        if (comma + 1 < text.size() && text[comma + 1] != ' ')
            text.insert(comma + 1, " ");
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

std::string folionic_options() {
    std::ostringstream out;
    for (const cli::OptionHelp& option : cli::option_help()) {
        std::vector<std::string> forms;
        // Each short form in its first spelling (the upper-case twin is accepted too).
        if (!option.short_names.empty())
            forms.push_back("\\fB\\-" + escaped(option.short_names.substr(0, 1)) + "\\fR");
        if (!option.long_name.empty())
            forms.push_back("\\fB\\-\\-" + escaped(option.long_name) + "\\fR");
        std::string tag;
        for (const std::string& form : forms)
            tag += (tag.empty() ? "" : ", ") + form;
        if (!option.value.empty())
            tag += (tag.empty() ? "\\fI" : " \\fI") + escaped(option.value) + "\\fR";
        out << ".TP\n" << tag << "\n" << escaped(sentence(option.glossary)) << "\n";
        if (option.short_names.size() > 1)
            out << "Also \\fB\\-" << escaped(option.short_names.substr(1)) << "\\fR.\n";
    }
    return out.str();
}

std::string optwright_options() {
    std::ostringstream out;
    for (const settings::SwitchHelp& option : settings::switch_help()) {
        out << ".TP\n\\fB\\-" << option.letter << "\\fR";
        if (!option.value.empty())
            out << " \\fI" << escaped(option.value) << "\\fR";
        out << "\n" << escaped(sentence(option.glossary)) << "\n";
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: manual_page folionic|optwright TEMPLATE OUTPUT\n", stderr);
        return 1;
    }
    const std::string_view program = argv[1];
    std::string options;
    if (program == "folionic") {
        options = folionic_options();
    } else if (program == "optwright") {
        options = optwright_options();
    } else {
        std::fprintf(stderr, "manual_page: no option table for %s\n", argv[1]);
        return 1;
    }
    if (options.empty()) {
        std::fputs("manual_page: the option table is empty\n", stderr);
        return 1;
    }

    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream page;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "@OPTIONS@") {
            page << options;
            continue;
        }
        for (std::size_t at = line.find("@VERSION@"); at != std::string::npos;
             at = line.find("@VERSION@", at))
            line.replace(at, 9, cli::program_version);
        page << line << '\n';
    }
    if (!in.eof()) {
        std::fprintf(stderr, "manual_page: cannot read %s\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "manual_page: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
