// Benchmark, run by hand: the desktop window with a large folder search.
//
//   build/bin/desktop_folder_search [--files N] [--folder DIR]
//
// Makes N empty ".png" files (default 100,000) in 100 subfolders of DIR (default: a new
// temporary folder, removed afterwards), opens the main window (offscreen unless a display is
// chosen with QT_QPA_PLATFORM), adds the folder with "Include subfolders", and reports:
// the time until the search has ended and every file is listed, the time of one idle pass
// with the full list, of selecting everything, of removing every second file and of clearing
// the list, and the resident memory before the window opened, with the list full and at its
// peak. The window must stay usable: no step may take seconds, and memory per listed file
// must stay in the order of the path's length.

#include "converter/ui/file_list.hpp"
#include "converter/ui/file_list_view.hpp"
#include "converter/ui/main_form.hpp"
#include "converter/ui/main_frame.hpp"
#include "lang/language_texts.hpp"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// "VmRSS" or "VmHWM" of this process in MiB.
double memory_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024.0;
    return 0;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Work> double timed(Work work) {
    const auto start = Clock::now();
    work();
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    long files = 100000;
    fs::path folder;
    bool remove_folder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc) {
            files = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: desktop_folder_search [--files N] [--folder DIR]\n");
            return 2;
        }
    }
    if (files <= 0)
        return 2;
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "folionic-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
        remove_folder = true;
    }
    // The settings of the window go to the folder too, not to the user's store.
    const fs::path config = folder / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const fs::path tree = folder / "pictures";
    const double making = timed([&] {
        for (long i = 0; i < files; ++i) {
            const fs::path sub = tree / ("folder" + std::to_string(i % 100));
            if (i < 100)
                fs::create_directories(sub);
            std::ofstream(sub / ("picture" + std::to_string(i) + ".png"));
        }
    });
    std::printf("made %ld files in %.2f s\n", files, making);

    QApplication application(argc, argv);
    const double memory_before = memory_mib("VmRSS:");
    {
        lang::LanguageTexts texts(folder);
        ui::MainFrame frame(texts, ui::Preferences());
        frame.resize(800, 600);
        frame.show();
        QCoreApplication::processEvents();
        ui::MainForm& form = frame.form();

        const auto start = Clock::now();
        form.search_folder(tree.string(), true);
        const bool ended = QTest::qWaitFor([&] { return !form.search_running(); }, 600000);
        frame.idle_pass();
        const double searching = seconds_since(start);
        std::printf("search %s: %zu files listed after %.2f s\n", ended ? "ended" : "did not end",
                    form.file_list().size(), searching);

        std::printf("idle pass with the full list: %.4f s\n", timed([&] { frame.idle_pass(); }));
        std::printf("select all and idle pass:     %.4f s\n", timed([&] {
                        form.list_view()->selectAll();
                        frame.idle_pass();
                    }));
        std::printf("idle pass, nothing changed:   %.6f s\n", timed([&] { frame.idle_pass(); }));
        const double memory_full = memory_mib("VmRSS:");
        std::printf(
            "select every tenth file:      %.4f s\n", timed([&] {
                auto* selection = form.list_view()->selectionModel();
                selection->clearSelection();
                QItemSelection some;
                for (int row = 1; row < static_cast<int>(form.file_list().size()); row += 10)
                    some.select(form.file_list().index(row, 0), form.file_list().index(row, 1));
                selection->select(some, QItemSelectionModel::Select);
            }));
        std::printf("remove them:                  %.4f s\n", timed([&] {
                        form.remove_selected();
                        frame.idle_pass();
                    }));
        std::printf("clear the list:               %.4f s\n", timed([&] {
                        form.clear_list();
                        frame.idle_pass();
                    }));
        std::printf("memory: %.1f MiB before the window, %.1f MiB with the list full "
                    "(%.0f bytes per file), peak %.1f MiB\n",
                    memory_before, memory_full,
                    (memory_full - memory_before) * 1024.0 * 1024.0 / static_cast<double>(files),
                    memory_mib("VmHWM:"));
    }
    if (remove_folder) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    return 0;
}
