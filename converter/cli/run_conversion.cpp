#include "converter/cli/session_request.hpp"

namespace cli {

// Without a conversion engine in the build there is nothing to start: the session counts as
// done at once.
int run_conversion(const SessionRequest&) {
    return 0;
}

} // namespace cli
