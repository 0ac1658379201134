#include "converter/cli/refusal.hpp"

#include "converter/engine/log_file.hpp"

#include <cstdio>
#include <unistd.h>

namespace cli {

void log_refusal(std::string_view message) { engine::log_line(message); }

void report_refusal(std::string_view message) {
    log_refusal(message);
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "folionic: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace cli
