/*
 * Gives the process one temporary folder, made on first use, and puts each fuzz input into a file
 * there for a reader to open by path.
 */
#include "fuzz/scratch.hpp"

#include "platform/atomic_file.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace text_fuzz {

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/folionic-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so from here on `pattern` names the real folder.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::create_directory(std::filesystem::path(pattern) / "work");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::filesystem::path input_file(const std::uint8_t* data, std::size_t size, const char* name) {
    const std::filesystem::path file = scratch() / name;
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove(file, error);
    platform::write_file_atomically(
        file, std::string_view(reinterpret_cast<const char*>(data), size), 0600);
    return file;
}

} // namespace text_fuzz
