#include "converter/cli/program_entry.hpp"
#include "converter/engine/job_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cli;
using cli_testing::Arguments;
using cli_testing::make_tree;
using engine::SessionSettings;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

TEST(MakeSessionSettings, TakesTheCommandLineFields) {
    CommandLineOptions options;
    options.mode = one_per_dir;
    options.output = "out";
    options.progress_window = true;
    options.bookmarks = true;
    struct Case {
        const char* name;
        const char* prefix;
        const char* profile;
        bool use_prefix;
    };
    const Case cases[] = {{"prefix and profile given", "pre_", "Scans", true},
                          {"neither given", "", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.prefix = c.prefix;
        options.profile = c.profile;
        const SessionSettings request = make_session_settings(options, "/bin/tmp.ini", "/bin/");
        EXPECT_EQ(request.job_path, "/bin/tmp.ini");
        EXPECT_EQ(request.front_end_window, platform::no_window);
        EXPECT_EQ(request.working_directory, "/bin/");
        EXPECT_EQ(request.mode, one_per_dir);
        EXPECT_EQ(request.output, "out");
        EXPECT_EQ(request.use_prefix, c.use_prefix);
        EXPECT_EQ(request.prefix, c.prefix);
        EXPECT_EQ(request.profile_name, c.profile);
        EXPECT_TRUE(request.show_progress);
        EXPECT_TRUE(request.use_bookmarks);
    }
}

TEST(ResultToOpen, RelativeOutputLiesInTheProgramDirectory) {
    struct Case {
        const char* output;
        const char* expected;
    };
    const Case cases[] = {{"/home/user/book.pdf", "/home/user/book.pdf"},
                          {"book.pdf", "/opt/folionic/book.pdf"},
                          {"out/", "/opt/folionic/out/"},
                          {"-a.pdf", "/opt/folionic/-a.pdf"},
                          {"$(reboot).pdf", "/opt/folionic/$(reboot).pdf"},
                          {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(result_to_open(c.output, "/opt/folionic/"), c.expected) << c.output;
}

TEST(RunUnattended, HandsAFreshJobFileToTheConversionAndDeletesIt) {
    TempDir dir;
    const std::string program_directory = dir.path().string() + "/";
    const std::string job_path = program_directory + "tmp.ini";
    // A longer list left behind by a run that ended abnormally.
    ASSERT_TRUE(engine::write_job_file(job_path, {"/old/1.jpg", "/old/2.jpg", "/old/3.jpg"}));

    const std::string image = dir.path().string() + "/a.jpg";
    Arguments arguments({image, "-o", "out.pdf", "-p", "x_", "-b"});
    std::optional<SessionSettings> seen;
    std::string job_text;
    std::optional<engine::JobDescription> job;
    const int code = run_unattended(arguments.argc(), arguments.argv(), program_directory,
                                    [&](const SessionSettings& request) {
                                        seen = request;
                                        job_text = read_text(request.job_path);
                                        job = engine::read_job_file(request.job_path);
                                        return 0;
                                    });
    EXPECT_EQ(code, exit_done);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->job_path, job_path);
    EXPECT_EQ(seen->working_directory, program_directory);
    EXPECT_EQ(seen->output, "out.pdf");
    EXPECT_TRUE(seen->use_prefix);
    EXPECT_TRUE(seen->use_bookmarks);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->files, std::vector<std::string>{image});
    EXPECT_EQ(job_text.find("/old/"), std::string::npos) << job_text;
    EXPECT_FALSE(std::filesystem::exists(job_path));
}

TEST(RunUnattended, JobFileGoesEvenWhenTheConversionFails) {
    TempDir dir;
    const std::string program_directory = dir.path().string() + "/";
    Arguments arguments({"/pictures/a.jpg", "-o", "out.pdf"});
    bool job_written = false;
    EXPECT_THROW(run_unattended(arguments.argc(), arguments.argv(), program_directory,
                                [&](const SessionSettings& request) -> int {
                                    job_written = std::filesystem::exists(request.job_path);
                                    throw std::runtime_error("engine failure");
                                }),
                 std::runtime_error);
    EXPECT_TRUE(job_written);
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp.ini"));
}

TEST(RunUnattended, UnwritableJobFileEndsWithoutConverting) {
    Arguments arguments({"/pictures/a.jpg", "-o", "out.pdf"});
    bool converted = false;
    const int code = run_unattended(arguments.argc(), arguments.argv(), "/nonexistent-folder/",
                                    [&](const SessionSettings&) {
                                        converted = true;
                                        return 0;
                                    });
    EXPECT_EQ(code, exit_nothing_to_convert);
    EXPECT_FALSE(converted);
}

// The built program, copied into a folder of its own so that its log file and job file land
// there.
class ProgramCopy {
public:
    ProgramCopy() {
        std::filesystem::copy_file(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic",
                                   dir_ / "folionic");
        make_tree(dir_.path(), {"work/a.jpg", "work/notes.txt"});
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string log() const { return read_text(dir_ / "logfile"); }

    struct Result {
        int exit_code = -1;
        std::string out;
        std::string err;
    };

    // Runs the copy in its "work" folder. With `terminal`, standard error is a terminal.
    Result run(const std::vector<std::string>& arguments, bool terminal = false) const {
        const std::string program = (dir_ / "folionic").string();
        std::vector<std::string> texts{program};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        const std::string out_file = (dir_ / "stdout.txt").string();
        const std::string err_file = (dir_ / "stderr.txt").string();
        int terminal_fd = -1;
        std::string terminal_name;
        if (terminal) {
            terminal_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal_fd < 0 || ::grantpt(terminal_fd) != 0 || ::unlockpt(terminal_fd) != 0)
                return {};
            terminal_name = ::ptsname(terminal_fd);
        }
        const std::string work = (dir_ / "work").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(work.c_str()) != 0)
                ::_exit(126);
            const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = terminal ? ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY)
                                     : ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0)
                ::_exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        Result result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_text(out_file);
        if (terminal) {
            // The child has ended: whatever it wrote is waiting in the terminal.
            ::fcntl(terminal_fd, F_SETFL, O_NONBLOCK);
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(terminal_fd, buffer, sizeof buffer)) > 0)
                result.err.append(buffer, static_cast<std::size_t>(got));
            ::close(terminal_fd);
        } else {
            result.err = read_text(err_file);
        }
        return result;
    }

private:
    TempDir dir_;
};

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    const char* log_line; // nullptr: the log gets no line
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithItsCodeAndLogLine) {
    if (!std::filesystem::exists(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic"))
        GTEST_SKIP() << "the program is not built at " << FOLIONIC_BIN_DIR;
    const ProgramCase& c = GetParam();
    ProgramCopy copy;
    const auto result = copy.run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string log = copy.log();
    if (c.log_line) {
        // One line: "HH:MM:SS:mmm \t" and the message.
        ASSERT_EQ(log.size(), 14 + std::string_view(c.log_line).size() + 1) << log;
        EXPECT_EQ(log.substr(12), std::string(" \t") + c.log_line + "\n");
    } else {
        EXPECT_EQ(log, "");
    }
    // Standard error is no terminal here: nothing is echoed.
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(copy.path() / "tmp.ini"));
}

constexpr const char* wrong = "Wrong command line arguments.";

const ProgramCase program_cases[] = {
    {"one_argument", {"a.jpg"}, 1, wrong},
    {"two_arguments", {"-oout.pdf", "a.jpg"}, 1, wrong},
    {"unknown_switch", {"-x", "a.jpg", "b.jpg"}, 1, wrong},
    {"short_help", {"-?", "a.jpg", "b.jpg"}, 1, wrong},
    {"long_help", {"--help", "a.jpg", "b.jpg"}, 1, nullptr},
    {"opposite_switches",
     {"-d", "-e", "a.jpg"},
     1,
     "Switches are opposite: -d and -e. Please use only one."},
    {"opposite_switches_alone", {"-d", "-e"}, 1, wrong},
    {"no_output",
     {"-b", "a.jpg", "b.jpg"},
     1,
     "Output is not specified. Please use -o switch to specify target file or dir."},
    {"no_inputs", {"-b", "-o", "out.pdf"}, 2, "No files to convert, cannot continue."},
    {"no_image_inputs", {"notes.txt", "-o", "out.pdf"}, 2, "No files to convert, cannot continue."},
};

INSTANTIATE_TEST_SUITE_P(Runs, Program, testing::ValuesIn(program_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramOutput, HelpGoesToStandardOutputAndRefusalsToATerminal) {
    if (!std::filesystem::exists(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic"))
        GTEST_SKIP() << "the program is not built at " << FOLIONIC_BIN_DIR;
    ProgramCopy copy;
    const auto help = copy.run({"--help", "a.jpg", "b.jpg"});
    for (const char* text : {"--boolmarks", "Use bookmarks", "FILE(s)|DIR(s)", "-r, -R",
                             "Output target - directory or file", "Display this help and exit"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " missing in\n" << help.out;

    const auto refused = copy.run({"a.jpg"}, /*terminal=*/true);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("Wrong command line arguments."), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
}

TEST(ProgramOutput, StaleJobFileIsReplacedAndRemoved) {
    if (!std::filesystem::exists(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic"))
        GTEST_SKIP() << "the program is not built at " << FOLIONIC_BIN_DIR;
    ProgramCopy copy;
    write_text(copy.path() / "tmp.ini", "[Pages]\nCount=9\nFile8=/old/stale.jpg\n");
    // The empty a.jpg cannot be converted; the job file goes all the same.
    EXPECT_EQ(copy.run({"a.jpg", "-o", "out.pdf"}).exit_code, 3);
    EXPECT_FALSE(std::filesystem::exists(copy.path() / "tmp.ini"));
}

} // namespace
