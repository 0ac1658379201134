/*
 * Checks command line runs without a user at two levels. The first tests call the settings, result
 * and run functions in-process, with a lambda in place of the real conversion, so they can inspect
 * the request and the job file while it exists. The later ones start a copy of the built program
 * in a child process and check its exit code, streams and log; they skip themselves when the
 * binary is absent. Several tests end by listing the job folder, since a job file must not outlast
 * its run.
 */
#include "converter/cli/program_entry.hpp"
#include "converter/engine/job_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    options.output = "/data/out";
    options.bookmarks = true;
    struct Case {
        const char* name;
        const char* prefix;
        const char* profile;
        bool use_prefix;
        bool asked_for_progress;
        bool terminal;
        bool show_progress;
    };
    // Progress is expected when it was asked for or the run is on a terminal: either one alone
    // gives true, neither gives false.
    const Case cases[] = {
        {"prefix_and_profile_given", "pre_", "Scans", true, true, false, true},
        {"neither_given_on_a_terminal", "", "", false, false, true, true},
        {"no_progress_off_a_terminal", "", "", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.prefix = c.prefix;
        options.profile = c.profile;
        options.progress_window = c.asked_for_progress;
        const SessionSettings request =
            make_session_settings(options, "/run/job.ini", "/bin/", c.terminal);
        EXPECT_EQ(request.job_path, "/run/job.ini");
        EXPECT_EQ(request.front_end_window, platform::no_window);
        EXPECT_EQ(request.working_directory, "/bin/");
        EXPECT_EQ(request.mode, one_per_dir);
        EXPECT_EQ(request.output, "/data/out");
        EXPECT_EQ(request.use_prefix, c.use_prefix);
        EXPECT_EQ(request.prefix, c.prefix);
        EXPECT_EQ(request.profile_name, c.profile);
        EXPECT_EQ(request.show_progress, c.show_progress);
        EXPECT_TRUE(request.use_bookmarks);
    }
}

TEST(ResultToOpen, TheDocumentWithItsPrefixOrTheFolder) {
    struct Case {
        OutputMode mode;
        const char* output;
        const char* prefix;
        const char* expected;
    };
    // Only all_in_one puts the prefix into the result, before the file name and not the path:
    // /home/user/book.pdf with x_ becomes /home/user/x_book.pdf. In the folder modes the output
    // comes back as given, with or without its closing slash.
    const Case cases[] = {{all_in_one, "/home/user/book.pdf", "", "/home/user/book.pdf"},
                          {all_in_one, "/home/user/book.pdf", "x_", "/home/user/x_book.pdf"},
                          {one_per_file, "/home/user/out/", "x_", "/home/user/out/"},
                          {one_per_dir, "/home/user/out", "", "/home/user/out"}};
    for (const Case& c : cases) {
        CommandLineOptions options;
        options.mode = c.mode;
        options.output = c.output;
        options.prefix = c.prefix;
        EXPECT_EQ(result_to_open(options), c.expected) << c.output << " " << c.prefix;
    }
}

// The files in `folder`, by name.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so a caller that expects two or more names has to sort
    // them; the callers here expect none or one.
    return names;
}

TEST(RunUnattended, HandsAJobFileOfItsOwnToTheConversionAndRemovesIt) {
    TempDir dir;
    const std::filesystem::path jobs = dir / "jobs";
    std::filesystem::create_directory(jobs);
    // A job file left by a run that was killed: never read, never touched.
    write_text(jobs / "tmp.ini", "[Pages]\nCount=1\nFile0=/old/stale.jpg\n");

    // The image is named but never created: the path alone is enough to reach the job file.
    const std::string image = (dir / "a.jpg").string();
    Arguments arguments({image, "-o", "/data/out.pdf", "-p", "x_", "-b"});
    std::optional<SessionSettings> seen;
    std::optional<engine::JobDescription> job;
    std::uint32_t min_pages = 99;
    const int code = run_unattended(arguments.argc(), arguments.argv(), jobs, "/opt/folionic/",
                                    [&](const SessionSettings& request, std::uint32_t pages) {
                                        seen = request;
                                        min_pages = pages;
                                        // Read here and not after the call, because run_unattended
                                        // removes the job file before it returns.
                                        job = engine::read_job_file(request.job_path);
                                        return 0;
                                    });
    EXPECT_EQ(code, exit_done);
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::filesystem::path(seen->job_path).parent_path(), jobs);
    EXPECT_NE(seen->job_path, (jobs / "tmp.ini").string());
    EXPECT_EQ(seen->working_directory, "/opt/folionic/");
    EXPECT_EQ(seen->output, "/data/out.pdf");
    EXPECT_TRUE(seen->use_prefix);
    EXPECT_TRUE(seen->use_bookmarks);
    EXPECT_EQ(min_pages, few_pages); // no -w: progress only for larger jobs
    ASSERT_TRUE(job);
    EXPECT_EQ(job->files, std::vector<std::string>{image});
    // One comparison covers two rules: the run's own job file is gone, and the older tmp.ini is
    // still there.
    EXPECT_EQ(names_in(jobs), std::vector<std::string>{"tmp.ini"});
}

TEST(RunUnattended, JobFileGoesEvenWhenTheConversionFails) {
    TempDir dir;
    Arguments arguments({"/pictures/a.jpg", "-o", "/data/out.pdf"});
    bool job_written = false;
    EXPECT_THROW(run_unattended(arguments.argc(), arguments.argv(), dir.path(), "/opt/folionic/",
                                [&](const SessionSettings& request, std::uint32_t) -> int {
                                    // Noted before the throw: without this flag, the empty folder
                                    // at the end would also fit a run that never wrote a job file.
                                    job_written = std::filesystem::exists(request.job_path);
                                    throw std::runtime_error("engine failure");
                                }),
                 std::runtime_error);
    EXPECT_TRUE(job_written);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(RunUnattended, ExitCodeSaysWhetherEverythingWasConverted) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::filesystem::path job_folder;
        int conversion_result; // -1: the conversion must not run
        int exit_code;
    };
    // A conversion that returns 0 gives exit_done, unless an input was dropped on the way: a path
    // with a line break or an unreadable list file turns the same 0 into exit_not_all_converted. A
    // result such as 3 gives that code too. In the last three cases the conversion must not run,
    // because the job folder does not exist, the output is refused, or only help was asked for.
    const Case cases[] = {
        {"all_converted", {"/p/a.jpg", "-o", "/d/o.pdf"}, dir.path(), 0, exit_done},
        {"conversion_had_problems",
         {"/p/a.jpg", "-o", "/d/o.pdf"},
         dir.path(),
         3,
         exit_not_all_converted},
        {"input_skipped_for_a_line_break",
         {"/p/a.jpg", "/p/b\nc.jpg", "-o", "/d/o.pdf"},
         dir.path(),
         0,
         exit_not_all_converted},
        {"list_file_unreadable",
         {"/p/a.jpg", "-@", (dir / "missing.txt").string(), "-o", "/d/o.pdf"},
         dir.path(),
         0,
         exit_not_all_converted},
        {"unwritable_job_folder",
         {"/p/a.jpg", "-o", "/d/o.pdf"},
         dir / "missing",
         -1,
         exit_nothing_to_convert},
        {"refused", {"/p/a.jpg", "-o", "-"}, dir.path(), -1, exit_refused},
        {"help", {"--help"}, dir.path(), -1, exit_done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments arguments(c.arguments);
        bool converted = false;
        // Keeps the help text out of the test output. GoogleTest allows one stdout capture at a
        // time, so GetCapturedStdout has to end this one before the next case; ending it before
        // the checks also keeps their failure messages visible.
        testing::internal::CaptureStdout();
        const int code =
            run_unattended(arguments.argc(), arguments.argv(), c.job_folder, "/opt/folionic/",
                           [&](const SessionSettings&, std::uint32_t) {
                               converted = true;
                               return c.conversion_result;
                           });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.exit_code);
        EXPECT_EQ(converted, c.conversion_result >= 0);
    }
}

// The built program, copied into a portable folder of its own (it holds a store) so that its
// log file lands there; its job files go to the folder "run" beside it.
class ProgramCopy {
public:
    // copy_file throws when the source is missing, so a test has to check that the program was
    // built before it creates a ProgramCopy. The run folder is made here because job_files cannot
    // list a folder that does not exist.
    ProgramCopy() {
        std::filesystem::copy_file(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic",
                                   dir_ / "folionic");
        make_tree(dir_.path(), {"PdfPrinter.ini", "work/a.jpg", "work/notes.txt", "run/"});
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string log() const { return read_text(dir_ / "logfile"); }
    std::vector<std::string> job_files() const { return names_in(dir_ / "run"); }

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
            // Opens a pseudo-terminal: this end stays with the test, and the child opens the other
            // by name, which needs grantpt and unlockpt first. O_NOCTTY keeps it from becoming the
            // controlling terminal.
            terminal_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal_fd < 0 || ::grantpt(terminal_fd) != 0 || ::unlockpt(terminal_fd) != 0)
                return {};
            terminal_name = ::ptsname(terminal_fd);
        }
        const std::string work = (dir_ / "work").string();
        const std::string run_folder = (dir_ / "run").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_RUNTIME_DIR", run_folder.c_str(), 1);
            // _exit leaves the child at once, without flushing stdio buffers copied from the test
            // or running its exit handlers. 126 marks a failed setup and 127 a failed exec; the
            // program cases expect 0, 1 or 2, so neither can pass for a result.
            if (::chdir(work.c_str()) != 0)
                ::_exit(126);
            // O_TRUNC drops what an earlier run of the same copy wrote: ProgramOutput prints the
            // help first, then expects empty standard output from its second run.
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
            // Text is taken in pieces of up to 4096 bytes until a read returns 0 or -1. In
            // non-blocking mode a read with nothing waiting fails instead of hanging, and the
            // error Linux reports once the other end is closed stops the loop too.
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
    const char* log_line;    // nullptr: the log gets no line
    const char* output = ""; // what standard output starts with
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase; failure messages then show the case name.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class Program : public testing::TestWithParam<ProgramCase> {};

// The message of a log line, after its stamp.
std::string message_of(const std::string& line) {
    // The stamp ends at the first space followed by a tab, and adding 2 skips both: a stamp, that
    // pair and "Hello\n" give "Hello\n", line end included. A line without the pair comes back
    // marked, so the comparison fails and shows it.
    const auto tab = line.find(" \t");
    return tab == std::string::npos ? "<no stamp: " + line + ">" : line.substr(tab + 2);
}

TEST_P(Program, EndsWithItsCodeAndSaysWhy) {
    if (!std::filesystem::exists(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic"))
        GTEST_SKIP() << "the program is not built at " << FOLIONIC_BIN_DIR;
    const ProgramCase& c = GetParam();
    ProgramCopy copy;
    const auto result = copy.run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string log = copy.log();
    if (c.log_line) {
        // One stamped line in the log, and the same on standard error (a file here).
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(message_of(log), std::string(c.log_line) + "\n");
        EXPECT_EQ(result.err, std::string("folionic: ") + c.log_line + "\n");
    } else {
        EXPECT_EQ(log, "");
        EXPECT_EQ(result.err, "");
    }
    // The default is an empty text, which any string starts with, so a case without an output
    // entry puts no demand on standard output.
    EXPECT_TRUE(result.out.starts_with(c.output)) << result.out;
    EXPECT_TRUE(copy.job_files().empty());
}

constexpr const char* no_output =
    "Output is not specified. Please use -o switch to specify target file or dir. Try 'folionic "
    "--help'.";

// The runs start in the work folder, which holds a.jpg and notes.txt. Code 1 stands for a refused
// command line, 2 for an accepted one that left nothing to convert. Some cases also fix which
// complaint wins: -d with -e and no -o reports the opposite switches, not the missing output. -o
// and -O count as one option, so giving both is refused.
const ProgramCase program_cases[] = {
    {"one_argument", {"a.jpg"}, 1, no_output},
    {"unknown_switch", {"-x", "a.jpg", "b.jpg"}, 1, "Unknown option -x. Try 'folionic --help'."},
    {"unknown_long_switch",
     {"--frobnicate", "a.jpg", "-o", "out.pdf"},
     1,
     "Unknown option --frobnicate. Try 'folionic --help'."},
    {"missing_value", {"a.jpg", "-o"}, 1, "Option -o needs a value. Try 'folionic --help'."},
    {"output_twice",
     {"-o", "x.pdf", "-O", "y.pdf", "a.jpg"},
     1,
     "Option -o (--output) may be given only once. Try 'folionic --help'."},
    {"short_help", {"-?"}, 0, nullptr, "Usage: folionic"},
    {"long_help", {"--help", "a.jpg", "b.jpg"}, 0, nullptr, "Usage: folionic"},
    {"version", {"--version"}, 0, nullptr, "folionic 1.31\n"},
    {"opposite_switches",
     {"-d", "-e", "a.jpg"},
     1,
     "Switches are opposite: -d and -e. Please use only one. Try 'folionic --help'."},
    {"opposite_switches_alone",
     {"-d", "-e"},
     1,
     "Switches are opposite: -d and -e. Please use only one. Try 'folionic --help'."},
    {"no_output", {"-b", "a.jpg", "b.jpg"}, 1, no_output},
    {"standard_output",
     {"-o", "-", "a.jpg"},
     1,
     "Output - (standard output) is not supported: -o takes a file or folder name. Try "
     "'folionic --help'."},
    {"per_image_into_a_file",
     {"-e", "-o", "name.pdf", "a.jpg"},
     1,
     "-e writes one PDF per image into a folder, but -o names a file: name.pdf. Try 'folionic "
     "--help'."},
    {"prefix_outside_the_folder",
     {"-e", "-o", "out", "-p", "../x_", "a.jpg"},
     1,
     "The prefix ../x_ would write outside the output folder: a prefix may not hold \"/\" or "
     "be \"..\". Try 'folionic --help'."},
    {"no_inputs", {"-b", "-o", "out.pdf"}, 2, "No files to convert, cannot continue."},
    {"no_image_inputs", {"notes.txt", "-o", "out.pdf"}, 2, "No files to convert, cannot continue."},
};

// The case name ends the test name, as in Runs/Program.EndsWithItsCodeAndSaysWhy/no_output.
// GoogleTest needs these names to be unique and made of letters, digits and underscores, so new
// table entries must keep to that.
INSTANTIATE_TEST_SUITE_P(Runs, Program, testing::ValuesIn(program_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramOutput, HelpListsEverySwitch) {
    if (!std::filesystem::exists(std::filesystem::path(FOLIONIC_BIN_DIR) / "folionic"))
        GTEST_SKIP() << "the program is not built at " << FOLIONIC_BIN_DIR;
    ProgramCopy copy;
    const auto help = copy.run({"--help"});
    for (const char* text : {"--boolmarks", "Use bookmarks", "FILE(s)|DIR(s)", "-r, -R",
                             "Output target - directory or file", "Display this help and exit",
                             "--version", "Exit codes"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " missing in\n" << help.out;

    const auto refused = copy.run({"a.jpg"}, /*terminal=*/true);
    EXPECT_EQ(refused.exit_code, 1);
    // Searched for rather than compared whole, because a terminal may turn the newline into a
    // carriage return and a newline.
    EXPECT_NE(refused.err.find(no_output), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
}

} // namespace
