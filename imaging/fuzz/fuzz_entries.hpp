#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace imaging::fuzz {

// The entry points shared by the libFuzzer targets and the corpus replay test. Each takes
// one input, runs it through a decoder (probe, then a full decode of every frame it may),
// and returns 0. A fault shows as a sanitizer report or a crash, never as a return value.
int fuzz_bmp(const std::uint8_t* data, std::size_t size);
int fuzz_png(const std::uint8_t* data, std::size_t size);
int fuzz_jpeg(const std::uint8_t* data, std::size_t size);
int fuzz_tiff(const std::uint8_t* data, std::size_t size);

using FuzzEntry = int (*)(const std::uint8_t*, std::size_t);

// The entry named "bmp", "png", "jpeg" or "tiff"; nullptr for any other name.
FuzzEntry fuzz_entry(std::string_view name);

} // namespace imaging::fuzz
