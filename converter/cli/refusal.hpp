#pragma once

#include <string_view>

namespace cli {

// Records why the unattended run refuses or skips something: one line in the log file, and
// the same on standard error once the program entry has turned that on.
void report_refusal(std::string_view message);

} // namespace cli
