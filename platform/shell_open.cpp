/*
 * Starts the opener as a child process and hands its pid to a detached thread, which collects the
 * exit status while the caller goes on.
 */
#include "platform/shell_open.hpp"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

bool shell_open(std::string_view target, std::string_view opener) {
    std::string program(opener);
    std::string argument(target);
    // A target starting with "-" would read as an option of the opener.
    if (!argument.empty() && argument.front() == '-')
        argument.insert(0, "./");
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, so EINTR tries again; any other error ends the loop.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace platform
