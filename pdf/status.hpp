#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pdf {

// The result of every operation of the document component. The values are HRESULTs, so a
// status can cross a COM-like boundary unchanged: 0 is success, negative values are failures.
enum class Status : std::int32_t {
    ok = 0,
    not_implemented = static_cast<std::int32_t>(0x80004001u), // E_NOTIMPL
    failed = static_cast<std::int32_t>(0x80004005u),          // E_FAIL: encoder or playback failure
    wrong_state = static_cast<std::int32_t>(0x8000FFFFu),     // E_UNEXPECTED: call out of order
    out_of_memory = static_cast<std::int32_t>(0x8007000Eu),   // E_OUTOFMEMORY
    write_failed = static_cast<std::int32_t>(0x8007001Du),    // ERROR_WRITE_FAULT
    invalid_argument = static_cast<std::int32_t>(0x80070057u), // E_INVALIDARG
    cannot_create =
        static_cast<std::int32_t>(0x8007006Eu),         // ERROR_OPEN_FAILED: target not writable
    disk_full = static_cast<std::int32_t>(0x80070070u), // ERROR_DISK_FULL (also a file-size limit)
};

constexpr bool failed(Status status) noexcept { return static_cast<std::int32_t>(status) < 0; }
constexpr bool succeeded(Status status) noexcept { return !failed(status); }

// A short English name of the status, for logs and test output.
const char* status_name(Status status) noexcept;

// The one exception type of the PDF writer. It carries the status that the document component
// hands out and a message naming what went wrong.
class PdfError : public std::runtime_error {
public:
    PdfError(Status status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    Status status() const noexcept { return status_; }

private:
    Status status_;
};

} // namespace pdf
