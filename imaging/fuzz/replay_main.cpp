// Replays inputs through the decoders' fuzz entry points, so that the corpora run in every
// sanitizer build without libFuzzer:
//   imaging_fuzz_replay bmp|png|jpeg|tiff PATH...
#include "imaging/fuzz/fuzz_entries.hpp"
#include "platform/tests/fuzz_replay.hpp"

int main(int argc, char** argv) {
    return testing_support::replay_main(argc, argv, imaging::fuzz::fuzz_entry, "bmp|png|jpeg|tiff");
}
