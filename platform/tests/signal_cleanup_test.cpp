#include "platform/signal_cleanup.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// How a child that armed files and then got `signal` ended, and which files it left.
struct Ending {
    int signal = 0; // 0: the child exited
    bool armed_left = false;
    bool kept_left = false;
};

Ending end_child_with(int signal, void (*handler)(int)) {
    testing_support::TempDir dir;
    const fs::path armed = dir / "armed.tmp";
    const fs::path kept = dir / "kept.tmp";
    const pid_t child = ::fork();
    if (child == 0) {
        if (handler)
            std::signal(signal, handler);
        const int slot = platform::remove_on_signal(armed.string());
        std::ofstream(armed) << "being written";
        const int kept_slot = platform::remove_on_signal(kept.string());
        std::ofstream(kept) << "done";
        platform::keep_on_signal(kept_slot);
        ::raise(signal);
        platform::keep_on_signal(slot);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, fs::exists(armed), fs::exists(kept)};
}

extern "C" void ignore_signal(int) {}

// A signal that ends the process removes the armed files and still ends it with that signal;
// a file kept by its owner stays.
TEST(SignalCleanup, EndingSignalRemovesArmedFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const Ending ending = end_child_with(signal, nullptr);
        EXPECT_EQ(ending.signal, signal);
        EXPECT_FALSE(ending.armed_left);
        EXPECT_TRUE(ending.kept_left);
    }
}

// A handler of the process's own decides: the process goes on and its files are its owners'.
TEST(SignalCleanup, OwnHandlerRunsInstead) {
    const Ending ending = end_child_with(SIGTERM, ignore_signal);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_TRUE(ending.armed_left);
}

} // namespace
