// One libFuzzer target; the build names its entry with FOLIONIC_FUZZ_ENTRY.
#include "fuzz/text_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return text_fuzz::FOLIONIC_FUZZ_ENTRY(data, size);
}
