// folionic-handover: hands image files to a running folionic window.
//
//   folionic-handover FILE...              the files travel with the request
//   folionic-handover --clipboard FILE...  the files wait on the clipboard ("QuorvelGetFiles")
//                                          and the request only tells the window to read it
//
// Relative paths are completed against the current folder. Exit code 0 when the window took
// the files, 1 when no window runs (or it did not answer), 2 for a wrong command line.

#include "converter/ui/handover.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string full_path(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char* current = ::getcwd(nullptr, 0);
    if (!current)
        return path;
    std::string full = current;
    std::free(current);
    if (full.back() != '/')
        full += '/';
    return full + path;
}

int usage() {
    std::fputs("usage: folionic-handover [--clipboard] FILE...\n"
               "Hands the files to the running folionic window.\n",
               stderr);
    return 2;
}

// Puts the block on the clipboard and sends the bare request while the event loop runs, so
// the window can fetch the clipboard's data from this program before it answers.
int hand_over_through_clipboard(int argc, char** argv, const std::string& block) {
    QGuiApplication application(argc, argv);
    auto* data = new QMimeData;
    data->setData(
        QString::fromLatin1(ui::handover::clipboard_format.data(),
                            static_cast<qsizetype>(ui::handover::clipboard_format.size())),
        QByteArray(block.data(), static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);

    bool answered = false;
    std::thread sender([&answered] {
        answered = ui::handover::send_request(ui::handover::make_request({}));
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QGuiApplication::exec();
    sender.join();
    return answered ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    bool clipboard = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--clipboard") {
            clipboard = true;
        } else if (argument == "--help" || argument == "-h") {
            usage();
            return 0;
        } else if (argument == "--") {
            for (++i; i < argc; ++i)
                paths.push_back(full_path(argv[i]));
        } else if (!argument.empty() && argument.front() == '-') {
            return usage();
        } else {
            paths.push_back(full_path(argument));
        }
    }
    if (paths.empty())
        return usage();

    const std::string block = ui::handover::make_block(paths);
    if (clipboard)
        return hand_over_through_clipboard(argc, argv, block);
    if (!ui::handover::send_request(ui::handover::make_request(block))) {
        std::fputs("folionic-handover: no folionic window is running.\n", stderr);
        return 1;
    }
    return 0;
}
