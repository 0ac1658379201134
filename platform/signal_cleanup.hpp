#pragma once

#include <string>

namespace platform {

// Files a process removes when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it: job files, the named
// temporary file of a document being written. The handlers are installed with the first armed
// file, for each of these signals the process neither ignores nor handles with SA_SIGINFO. When
// the signal's action was the default, the handler removes every armed file and ends the process
// with the signal; a handler the process had installed runs instead, and its owners then remove
// their files as they go.
//
// Arm the name before the file is made, so that a signal at any moment finds it; when the file
// has been made, check signal_ending() (a signal that came in between finds the name, but the
// file only appears after it) and remove it yourself then.
//
//     const int slot = platform::remove_on_signal(path);   // before open(O_CREAT)
//     ... create, use ...
//     platform::keep_on_signal(slot);                        // before unlink or rename
// Returns the slot, or -1 when every slot is taken or the path is too long (the file is then
// not removed on a signal).
int remove_on_signal(const std::string& path);

// Forgets a slot of remove_on_signal (-1 does nothing): its file is removed or renamed by its
// owner, who calls this first.
void keep_on_signal(int slot) noexcept;

// True once a signal is ending the process.
bool signal_ending() noexcept;

} // namespace platform
