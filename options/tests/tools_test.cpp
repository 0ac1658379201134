// regsvr and comcall as processes, against the built server.
#include "server_fixture.hpp"

#include "platform/registry.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. The children get it as it stands at the
// spawn, so they see the XDG_CONFIG_HOME that the fixture has set.
extern char** environ;

namespace options_test {
namespace {

struct Outcome {
    // Stays -1 when the program could not be started or was ended by a signal, so it cannot be
    // taken for a real exit code.
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The tools, copied out of the build's program directory (which may hold a store of its own):
// beside no store, the objects they make use the store of XDG_CONFIG_HOME, as the test's do.
const std::filesystem::path& tools_folder() {
    static const testing_support::TempDir folder;
    // A static initialiser runs once, so the programs are copied on the first call and shared by
    // later tests; folder is declared first because the copies go into it.
    static const bool copied = [] {
        for (const char* name : {"comcall", "regsvr"})
            std::filesystem::copy_file(std::filesystem::path(FOLIONIC_BIN_DIR) / name,
                                       folder / name);
        return true;
    }();
    (void)copied;
    return folder.path();
}

// Runs a copy of a program of the build with these arguments (no shell) and collects its
// output.
Outcome run(const std::string& program, std::vector<std::string> arguments) {
    const std::string path = (tools_folder() / program).string();
    arguments.insert(arguments.begin(), path);
    // argv points into the strings of arguments, so that vector must not change from here until
    // the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    Outcome outcome;
    // Close-on-exec keeps the pipe ends out of the child except for the copies that dup2 makes on
    // 1 and 2, for which the flag is cleared.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The write ends are closed in the parent by now. If they were not, the reads would never see
    // the end of the output, and the loop would not finish.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_pipes = 2;
    // Both pipes are watched together: reading one to its end first could hang when the child
    // fills the other and waits for it to be drained. A failed spawn skips the loop.
    while (spawned == 0 && open_pipes > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips entries with a negative descriptor, so a finished pipe stays in the
                // array without waking the loop.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

Outcome comcall(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "Tallowray");
    return run("comcall", std::move(arguments));
}

TEST_F(ServerTest, ComcallWorksThroughOneObjectPerCall) {
    const Outcome count = comcall({"GetProfilesCount"});
    EXPECT_EQ(count.exit_code, 0) << count.err;
    EXPECT_EQ(count.out, "1\n");
    const Outcome added = comcall({"AddProfile", "scans"});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(added.out, "");
    // Steps are separated by -- and share one object, so the title set in the second step is what
    // UpdateProfile saves and the fourth step prints. Steps without a result print nothing: six
    // steps give three lines.
    const Outcome steps =
        comcall({"SetActual", "1", "--", "Title=Report", "--", "UpdateProfile", "--", "Title", "--",
                 "GetProfileName", "1", "--", "GetProfilesCount"});
    EXPECT_EQ(steps.exit_code, 0) << steps.err;
    EXPECT_EQ(steps.out, "Report\nscans\n2\n");
    EXPECT_EQ(stored("Profile1", "Title"), "Report");
    EXPECT_EQ(stored("Header", "Last used"), "1");
}

TEST_F(ServerTest, ComcallStopsAtTheFirstFailingStep) {
    // AddProfile refuses the name of the default profile. TargetDir comes after it and would be
    // saved at the release without UpdateProfile, so its empty value in the file proves that the
    // later steps did not run.
    const Outcome refused = comcall({"Title=kept", "--", "AddProfile", "<default>", "--",
                                     "Author=never", "--", "TargetDir=/never"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("80070057"), std::string::npos) << refused.err;
    // The object was still released, and nothing after the failure ran.
    EXPECT_EQ(stored("Printer settings", "Target directory"), "");

    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        const char* message;
    };
    // Exit code 1 is for a call that fails, with its HRESULT in the message: unknown name, wrong
    // type, refused value. Exit code 2 is for words that do not form steps: an extra word after an
    // assignment, an empty step on either side of --, or no member before the equals sign.
    const Case cases[] = {
        {{"NoSuchMember"}, 1, "80020006"},
        {{"SetActual", "one"}, 1, "80020005"},
        {{"Layout=7"}, 1, "80070057"},
        {{"Title=a", "b"}, 2, "usage"},
        {{"Title", "--"}, 2, "usage"},
        {{"--", "Title"}, 2, "usage"},
        {{"=x"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Outcome outcome = comcall(c.arguments);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
}

// Forty processes add a profile each at the same moment, each through an object of its own
// that reads the store, adds, and saves again when it is released: none may be lost.
TEST_F(ServerTest, ConcurrentAddProfileLosesNothing) {
    constexpr int pairs = 20;
    const std::string path = (tools_folder() / "comcall").string();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    std::vector<pid_t> children;
    // All the processes are started before the first is waited for, so their saves can overlap.
    // The strings can be locals of the loop, because the child has its own copy of them once
    // posix_spawn has returned.
    for (int i = 0; i < 2 * pairs; ++i) {
        std::string name = "concurrent " + std::to_string(i);
        std::string program = path;
        std::string progid = "Tallowray";
        std::string member = "AddProfile";
        char* argv[] = {program.data(), progid.data(), member.data(), name.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&quiet);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    EXPECT_EQ(stored("Header", "ProfilesCount"), std::to_string(2 * pairs + 1));
    const Outcome names = comcall({"GetProfilesCount"});
    EXPECT_EQ(names.out, std::to_string(2 * pairs + 1) + "\n");
    // The order in which the processes got to save is not known, so the names are collected from
    // Profile1 to Profile40 as a set and then looked up one by one.
    std::set<std::string> found;
    for (int i = 1; i <= 2 * pairs; ++i)
        found.insert(stored("Profile" + std::to_string(i), "Name").value_or(""));
    for (int i = 0; i < 2 * pairs; ++i)
        EXPECT_EQ(found.count("concurrent " + std::to_string(i)), 1u) << i;
}

TEST_F(ServerTest, RegsvrRegistersAndUnregisters) {
    // SetUp has already registered the server, so this takes it out first; otherwise the success
    // after regsvr would prove nothing.
    ASSERT_EQ(call_export("DllUnregisterServer"), com::S_OK);
    EXPECT_EQ(comcall({"GetProfilesCount"}).exit_code, 1);

    const Outcome registered = run("regsvr", {server_library()});
    EXPECT_EQ(registered.exit_code, 0) << registered.err;
    EXPECT_EQ(comcall({"GetProfilesCount"}).out, "1\n");

    const Outcome unregistered = run("regsvr", {"-u", server_library()});
    EXPECT_EQ(unregistered.exit_code, 0) << unregistered.err;
    const Outcome gone = comcall({"GetProfilesCount"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("80040154"), std::string::npos) << gone.err;
}

TEST_F(ServerTest, RegsvrRegistersForEveryUser) {
    ASSERT_EQ(call_export("DllUnregisterServer"), com::S_OK);
    const std::filesystem::path system = dir_ / "system";
    // The spawned programs inherit this list. The registration is expected in its first folder,
    // with /elsewhere behind it as a second entry.
    const testing_support::ScopedEnv dirs("XDG_CONFIG_DIRS", system.string() + ":/elsewhere");
    const std::filesystem::path store = system / "brindlewick" / "registry";

    const Outcome registered = run("regsvr", {"--system", server_library()});
    ASSERT_EQ(registered.exit_code, 0) << registered.err;
    EXPECT_EQ(std::filesystem::status(store).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
    EXPECT_EQ(comcall({"GetProfilesCount"}).out, "1\n");
    // Nothing of it went into the user's own store.
    const platform::RegistryStore user;
    EXPECT_FALSE(user.key_exists("Software\\Classes\\Tallowray"));

    const Outcome unregistered = run("regsvr", {"-u", "--system", server_library()});
    EXPECT_EQ(unregistered.exit_code, 0) << unregistered.err;
    EXPECT_EQ(comcall({"GetProfilesCount"}).exit_code, 1);
}

TEST_F(ServerTest, RegsvrFailsWithOneLine) {
    testing_support::write_text(work() / "text.so", "not a library\n");
    // Covers a missing library argument, an unknown or repeated option, one library too many, a
    // file that is not there, one that is no library, and libc, which loads but has no
    // DllUnregisterServer.
    const std::vector<std::vector<std::string>> failing = {
        {},
        {"-u"},
        {"-x", server_library()},
        {"--system"},
        {"--system", "--system", server_library()},
        {server_library(), server_library()},
        {(work() / "missing.so").string()},
        {(work() / "text.so").string()},
        {"-u", "libc.so.6"},
    };
    for (const auto& arguments : failing) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
        const Outcome outcome = run("regsvr", arguments);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("regsvr: ", 0), 0u) << outcome.err;
    }
}

} // namespace
} // namespace options_test
