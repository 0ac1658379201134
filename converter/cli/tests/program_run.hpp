#pragma once

#include "program_path.hpp"
#include "temp_dir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cli_testing {

struct ProcessResult {
    int exit_code = -1; // -1 when the process did not exit on its own
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A started process whose output is captured in files.
struct StartedProcess {
    pid_t pid = -1;
    std::string out_file;
    std::string err_file;
};

// Starts `argv` (program path first) in `work_dir` with its output captured in files under
// `capture_dir` named after `capture_name`; `environment` entries ("NAME=value") are added to
// the inherited ones.
inline StartedProcess start_process(std::vector<std::string> argv,
                                    const std::filesystem::path& work_dir,
                                    const std::filesystem::path& capture_dir,
                                    const std::vector<std::string>& environment = {},
                                    const std::string& capture_name = "std") {
    std::vector<char*> pointers;
    for (std::string& text : argv)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    StartedProcess started;
    started.out_file = (capture_dir / (capture_name + "out.txt")).string();
    started.err_file = (capture_dir / (capture_name + "err.txt")).string();
    const std::string work = work_dir.string();
    std::vector<std::string> env = environment;
    started.pid = ::fork();
    if (started.pid == 0) {
        for (std::string& entry : env)
            ::putenv(entry.data());
        if (::chdir(work.c_str()) != 0)
            ::_exit(126);
        const int out = ::open(started.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(started.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return started;
}

// Waits for a started process to end and collects what it wrote.
inline ProcessResult wait_process(const StartedProcess& started) {
    ProcessResult result;
    int status = 0;
    while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = testing_support::read_text(started.out_file);
    result.err = testing_support::read_text(started.err_file);
    return result;
}

// Runs `argv` to its end; see start_process.
inline ProcessResult run_process(std::vector<std::string> argv,
                                 const std::filesystem::path& work_dir,
                                 const std::filesystem::path& capture_dir,
                                 const std::vector<std::string>& environment = {}) {
    return wait_process(start_process(std::move(argv), work_dir, capture_dir, environment));
}

// Runs a shell-free command line given as words and returns its standard output.
inline std::string command_output(std::vector<std::string> argv,
                                  const std::filesystem::path& capture_dir) {
    if (std::filesystem::path(argv.front()).is_relative())
        if (const auto found = testing_support::find_on_path(argv.front()))
            argv.front() = found->string();
    return run_process(std::move(argv), capture_dir, capture_dir).out;
}

} // namespace cli_testing
