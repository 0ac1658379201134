// Replays inputs through the fuzz entry points, so that the corpora run in every sanitizer
// build without libFuzzer:
//   imaging_fuzz_replay ENTRY PATH...
// ENTRY is bmp, png, jpeg or tiff; each PATH is a file or a folder searched
// recursively. Folders that do not exist are skipped with a note; exit code 77 when no
// input at all was found (the test then counts as skipped).
#include "imaging/fuzz/fuzz_entries.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool replay_file(imaging::fuzz::FuzzEntry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    entry(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s bmp|png|jpeg|tiff PATH...\n", argv[0]);
        return 2;
    }
    const imaging::fuzz::FuzzEntry entry = imaging::fuzz::fuzz_entry(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "unknown entry %s\n", argv[1]);
        return 2;
    }
    int replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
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
