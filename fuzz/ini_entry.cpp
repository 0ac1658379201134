/*
 * Loads arbitrary bytes as an INI document, walks its sections, then edits, saves and reloads it,
 * aborting if the edit is lost.
 */
#include "fuzz/text_entries.hpp"

#include "fuzz/scratch.hpp"
#include "platform/ini_document.hpp"

#include <cstdlib>

namespace text_fuzz {

int fuzz_ini(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = input_file(data, size, "fuzz.ini");
    platform::IniDocument document;
    document.load(file);
    const auto index = document.index();
    for (const std::string& section : document.section_names())
        document.entries(section);
    // The first load's result is ignored: the edit and the round trip must work even after input
    // it refused.
    document.set("Header", "ProfilesCount", "2");
    document.remove_section("Profile1");
    document.save(file);
    platform::IniDocument again;
    if (!again.load(file) || again.get("Header", "ProfilesCount") != "2")
        std::abort(); // what was written must read back
    return 0;
}

} // namespace text_fuzz
