// folionic-handover: hands image files to a running folionic window.
//
//   folionic-handover FILE...              the files travel with the request
//   folionic-handover --clipboard FILE...  the files wait on the clipboard ("QuorvelGetFiles")
//                                          and the request only tells the window to read it
//   folionic-handover --start [FILE...]    when no window runs, opens one first (the desktop
//                                          entry's "Open with": the files join its list)
//
// Relative paths are completed against the current folder. Exit code 0 when the window took
// the files, 1 when no window runs (or it did not answer, or could not be opened), 2 for a
// wrong command line.

#include "converter/ui/handover.hpp"
#include "platform/program_folders.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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
               "       folionic-handover --start [FILE...]\n"
               "Hands the files to the running folionic window; with --start, opens a window\n"
               "first when none runs.\n",
               stderr);
    return 2;
}

// Opens a folionic window (the program beside this one, or of this installation) without
// waiting for it; its pid, or -1 when it could not be started.
pid_t start_window() {
    const std::string program = platform::program_folders().programs + "folionic";
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "folionic-handover: cannot start %s.\n", program.c_str());
        return -1;
    }
    return pid;
}

// Opens a window and hands it `request` as soon as it listens. False when the window could not
// be started, ended, or did not take the files within a minute.
bool start_window_and_hand_over(const std::string& request) {
    const pid_t window = start_window();
    if (window < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ui::handover::send_request(request))
            return true;
        int status = 0;
        if (::waitpid(window, &status, WNOHANG) == window) {
            std::fputs("folionic-handover: the folionic window ended before it took the files.\n",
                       stderr);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fputs("folionic-handover: the folionic window did not take the files.\n", stderr);
    return false;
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
    bool start = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--clipboard") {
            clipboard = true;
        } else if (argument == "--start") {
            start = true;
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
    if (start && clipboard)
        return usage();
    if (start && paths.empty()) {
        // From the application menu: a window of its own, as "folionic" alone opens one.
        std::string program = platform::program_folders().programs + "folionic";
        ::execv(program.c_str(), std::vector<char*>{program.data(), nullptr}.data());
        std::fprintf(stderr, "folionic-handover: cannot start %s.\n", program.c_str());
        return 1;
    }
    if (paths.empty())
        return usage();

    const std::string block = ui::handover::make_block(paths);
    if (clipboard)
        return hand_over_through_clipboard(argc, argv, block);
    const std::string request = ui::handover::make_request(block);
    if (start)
        return ui::handover::send_request(request) || start_window_and_hand_over(request) ? 0 : 1;
    if (!ui::handover::send_request(request)) {
        std::fputs("folionic-handover: no folionic window is running.\n", stderr);
        return 1;
    }
    return 0;
}
