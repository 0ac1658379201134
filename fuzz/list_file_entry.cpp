#include "fuzz/text_entries.hpp"

#include "converter/engine/intake/input_collection.hpp"
#include "fuzz/scratch.hpp"

#include <string>
#include <vector>

namespace text_fuzz {

int fuzz_list_file(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = input_file(data, size, "list.txt");
    std::vector<std::string> files;
    intake::InputCollection inputs(files, (scratch() / "work").string());
    inputs.read_list_file(file.string());
    return 0;
}

} // namespace text_fuzz
