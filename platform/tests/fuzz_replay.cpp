/*
 * Runs stored inputs through one named fuzz entry and counts them. The entry is looked up first,
 * then each path is taken as a file or walked as a folder. The count decides the exit code, so a
 * run that read nothing is not reported as a pass.
 */
#include "fuzz_replay.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testing_support {

namespace {

bool replay_file(FuzzEntry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    entry(bytes.data(), bytes.size());
    return true;
}

} // namespace

int replay_main(int argc, char** argv, FuzzEntry (*lookup)(std::string_view name),
                const char* names) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s %s PATH...\n", argv[0], names);
        return 2;
    }
    const FuzzEntry entry = lookup(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "unknown entry %s\n", argv[1]);
        return 2;
    }
    int replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        // The error_code overloads report a missing path as false instead of throwing.
        if (std::filesystem::is_regular_file(path, error)) {
            // Adds 1 or 0: a file that cannot be opened is not counted.
            replayed += replay_file(entry, path);
        } else if (std::filesystem::is_directory(path, error)) {
            for (const auto& item : std::filesystem::recursive_directory_iterator(path, error))
                if (item.is_regular_file())
                    replayed += replay_file(entry, item.path());
        } else {
            std::printf("skipping %s: not found\n", argv[i]);
        }
    }
    std::printf("%s: replayed %d inputs\n", argv[1], replayed);
    return replayed > 0 ? 0 : 77;
}

} // namespace testing_support
