/*
 * Opens a profile store on arbitrary bytes and aborts unless it yields at least one profile and a
 * valid current index; then it appends a profile and saves.
 */
#include "fuzz/text_entries.hpp"

#include "fuzz/scratch.hpp"
#include "options/profile_store.hpp"

#include <cstdlib>

namespace text_fuzz {

int fuzz_options_store(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = input_file(data, size, "PdfPrinter.ini");
    tallowray::ProfileStore store(file, "fuzz key");
    tallowray::StoreContents contents = store.open();
    // The sign is tested first, as a negative index would turn huge in the cast.
    if (contents.profiles.empty() || contents.actual < 0 ||
        static_cast<std::size_t>(contents.actual) >= contents.profiles.size())
        std::abort();
    contents.profiles.push_back({"added by the fuzzer", contents.profiles.front().options});
    contents.actual = static_cast<int>(contents.profiles.size()) - 1;
    store.save(contents);
    if (contents.profiles.empty() || contents.profiles.size() > 32767)
        std::abort();
    return 0;
}

} // namespace text_fuzz
