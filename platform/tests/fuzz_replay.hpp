#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testing_support {

// One fuzz entry: takes an input, returns 0 (a fault shows as a sanitizer report or a crash).
using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// The main of a replay program, which runs kept inputs through fuzz entries without libFuzzer,
// so that they run in every build, the sanitizer build included:
//   PROGRAM ENTRY PATH...
// `lookup` gives the entry of a name (nullptr for an unknown one); `names` lists the names for
// the usage line ("bmp|png"). Each PATH is a file or a folder searched recursively; one that
// does not exist is skipped with a note. Exit code 2 for a wrong command line, 77 when no input
// at all was found (the test then counts as skipped), else 0.
int replay_main(int argc, char** argv, FuzzEntry (*lookup)(std::string_view name),
                const char* names);

} // namespace testing_support
