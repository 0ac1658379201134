#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace text_fuzz {

// A folder of this process's own, made once, with an empty folder "work" inside.
const std::filesystem::path& scratch();

// The fuzz input written to `name` in the scratch folder, replacing what was there.
std::filesystem::path input_file(const std::uint8_t* data, std::size_t size, const char* name);

} // namespace text_fuzz
