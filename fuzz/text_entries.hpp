#pragma once

#include <cstddef>
#include <cstdint>

namespace text_fuzz {

// One fuzz entry: the bytes become a file in a scratch folder of the process, which the reader
// under test then reads as it reads a user's file. Returns 0, as libFuzzer wants.
using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// The INI reader: load, every value through the index, one write and save.
int fuzz_ini(const std::uint8_t* data, std::size_t size);
// The job-file reader.
int fuzz_job_file(const std::uint8_t* data, std::size_t size);
// The list file of -@: its entries resolved against an empty working folder.
int fuzz_list_file(const std::uint8_t* data, std::size_t size);
// The options store: opened (reset when damaged), changed and saved back through the merge.
int fuzz_options_store(const std::uint8_t* data, std::size_t size);

} // namespace text_fuzz
