#include "converter/cli/program_entry.hpp"

#include <cstdio>

namespace cli {

int program_main(int argc, char** argv) {
    if (argc < 2)
        return run_desktop(argc, argv);
    return run_unattended(argc, argv);
}

int run_unattended(int, char**) {
    std::fputs("folionic: the unattended converter is not available in this build.\n", stderr);
    return 1;
}

int run_desktop(int, char**) {
    std::fputs("folionic: the desktop window is not available in this build.\n", stderr);
    return 0;
}

} // namespace cli
