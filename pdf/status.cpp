/*
 * Maps a status to a fixed English phrase through one switch; the results are string literals, so
 * callers never free them.
 */
#include "pdf/status.hpp"

namespace pdf {

const char* status_name(Status status) noexcept {
    switch (status) {
    case Status::ok:
        return "ok";
    case Status::not_implemented:
        return "not implemented";
    case Status::failed:
        return "failed";
    case Status::wrong_state:
        return "call out of order";
    case Status::out_of_memory:
        return "out of memory";
    case Status::write_failed:
        return "write failed";
    case Status::invalid_argument:
        return "invalid argument";
    case Status::cannot_create:
        return "cannot create file";
    case Status::disk_full:
        return "disk full";
    }
    // Reached by a value that is no enumerator, such as a cast integer.
    return "unknown status";
}

} // namespace pdf
