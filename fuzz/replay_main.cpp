// Replays inputs through a text fuzz entry, so that the kept regression inputs run in every
// build (the sanitizer build included) without libFuzzer:
//   text_fuzz_replay ENTRY PATH...
// Each PATH is a file or a folder searched recursively; folders that do not exist are skipped
// with a note. Exit code 77 when no input at all was found.
#include "fuzz/text_entries.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

text_fuzz::Entry entry_named(std::string_view name) {
    if (name == "ini")
        return text_fuzz::fuzz_ini;
    if (name == "job_file")
        return text_fuzz::fuzz_job_file;
    if (name == "list_file")
        return text_fuzz::fuzz_list_file;
    if (name == "options_store")
        return text_fuzz::fuzz_options_store;
    return nullptr;
}

bool replay_file(text_fuzz::Entry entry, const std::filesystem::path& file) {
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
        std::fprintf(stderr, "usage: %s ini|job_file|list_file|options_store PATH...\n", argv[0]);
        return 2;
    }
    const text_fuzz::Entry entry = entry_named(argv[1]);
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
