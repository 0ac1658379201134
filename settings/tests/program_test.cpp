// The built optwright as a user starts it from a shell: what it answers before any dialog.

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one finished run left behind; the texts are read back from files, so their size cannot
// block the child as a full pipe would.
struct Outcome {
    int exit_code = -1; // -1 when the program did not exit on its own (it aborted)
    std::string out;
    std::string err;
};

// Runs optwright with `arguments` and an environment holding only `environment`.
Outcome run_optwright(std::vector<std::string> arguments, std::vector<std::string> environment) {
    // Holds the two output files and has to outlive the reads at the end of the function.
    testing_support::TempDir dir;
    arguments.insert(arguments.begin(), (fs::path(FOLIONIC_BIN_DIR) / "optwright").string());
    std::vector<char*> argv;
    // The arrays point into the strings, so neither vector may change from here on. Taking the
    // parameters by value gives the writable characters that execve() asks for.
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out_file = (dir / "out").string();
    const std::string err_file = (dir / "err").string();
    const pid_t pid = ::fork();
    // The child leaves through _exit() so that it skips exit handlers and buffered output
    // inherited from the test process. Status 126 means an output file could not be opened, 127
    // that the program could not be started.
    if (pid == 0) {
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome outcome;
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = testing_support::read_text(out_file);
    outcome.err = testing_support::read_text(err_file);
    return outcome;
}

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments;
    // The complete environment of the child: an empty list also means no DISPLAY.
    std::vector<std::string> environment;
    int exit_code;
    const char* out; // what standard output starts with
    const char* err; // what standard error starts with
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Optwright : public testing::TestWithParam<ProgramCase> {};

// Output is compared by prefix, so an empty expected text accepts whatever was printed on that
// stream.
TEST_P(Optwright, AnswersWithoutADialog) {
    // A missing program skips the test, where running it would only report exit code 127.
    if (!fs::exists(fs::path(FOLIONIC_BIN_DIR) / "optwright"))
        GTEST_SKIP() << "optwright is not built in " << FOLIONIC_BIN_DIR;
    const ProgramCase& c = GetParam();
    const Outcome outcome = run_optwright(c.arguments, c.environment);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(c.out)) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(c.err)) << outcome.err;
}

// The help row with other switches shows that "--help" wins over them. The last two rows tell an
// unset DISPLAY from one naming a server that does not answer; both must end with code 3 and the
// same message.
INSTANTIATE_TEST_SUITE_P(
    StartedFromAShell, Optwright,
    testing::Values(
        ProgramCase{"help", {"--help"}, {}, 0, "Usage: optwright", ""},
        ProgramCase{"help_beside_switches", {"-m", "-s", "--help"}, {}, 0, "Usage: optwright", ""},
        ProgramCase{"version", {"--version"}, {}, 0, "optwright 1.31\n", ""},
        ProgramCase{"no_display", {"-s"}, {}, 3, "", "optwright: no display"},
        ProgramCase{"display_that_cannot_be_reached",
                    {},
                    {"DISPLAY=:4711"},
                    3,
                    "",
                    "optwright: no display"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
