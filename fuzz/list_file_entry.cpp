#include "fuzz/text_entries.hpp"

#include "converter/engine/intake/input_collection.hpp"
#include "fuzz/scratch.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace text_fuzz {

namespace {

// Entries are searched for on the real file system. One that leaves the scratch folder (an
// absolute path, "..") would walk the machine's own folders, /proc and /sys included, for
// minutes, which tests the walk and not the reader: such inputs are left out.
bool leaves_scratch(std::string_view text) {
    if (text.find("..") != std::string_view::npos)
        return true;
    bool entry_start = true;
    for (const char c : text) {
        if (entry_start && c == '/')
            return true;
        if (c == ';' || c == ',' || c == '\r' || c == '\n')
            entry_start = true;
        else if (c != ' ' && c != '\t' && c != '"')
            entry_start = false;
    }
    return false;
}

} // namespace

int fuzz_list_file(const std::uint8_t* data, std::size_t size) {
    if (leaves_scratch(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::filesystem::path file = input_file(data, size, "list.txt");
    std::vector<std::string> files;
    intake::InputCollection inputs(files, (scratch() / "work").string());
    inputs.read_list_file(file.string());
    return 0;
}

} // namespace text_fuzz
