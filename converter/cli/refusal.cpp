/*
 * Sends refusals through the same engine log call that ordinary notes use.
 */
#include "converter/cli/refusal.hpp"

#include "converter/engine/log_file.hpp"

namespace cli {

void report_refusal(std::string_view message) { engine::log_line(message); }

} // namespace cli
