#pragma once

#include <string_view>

namespace cli {

// Records why the unattended run refuses to go on: one line in the log file, and the same
// text on standard error when standard error is a terminal (someone is watching).
void report_refusal(std::string_view message);

// Only the log line.
void log_refusal(std::string_view message);

} // namespace cli
