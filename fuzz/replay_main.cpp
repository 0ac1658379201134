// Replays inputs through a text fuzz entry, so that the kept regression inputs run in every
// build (the sanitizer build included) without libFuzzer:
//   text_fuzz_replay ini|job_file|list_file|options_store PATH...
#include "fuzz/text_entries.hpp"
#include "platform/tests/fuzz_replay.hpp"

#include <string_view>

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

} // namespace

int main(int argc, char** argv) {
    return testing_support::replay_main(argc, argv, entry_named,
                                        "ini|job_file|list_file|options_store");
}
