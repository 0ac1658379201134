#pragma once

#include "options/profile_options.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {
class IniDocument;
}

namespace tallowray {

// What an options object holds of its store.
struct StoreContents {
    // Entry 0 is the default profile.
    std::vector<OptionProfile> profiles;
    // Index of the actual profile.
    int actual = 0;
    // The options of the printer and raster scopes.
    OptionValues store_wide = OptionValues::store_wide_defaults();
};

// The profile store "PdfPrinter.ini" of one options object: sections "Header", "Profile0"
// to "Profile<count - 1>", "Printer settings" and "Raster parameters". Integers are signed
// decimal, flags "Y"/"N", texts as they are (at most 1023 characters come back), passwords
// RC4-enciphered hex.
//
// The store reports no failures: a file that cannot be read reads as empty (and is reset),
// one that cannot be written keeps its old content. Every write replaces the whole file
// atomically and keeps the lines it does not own; a new file is readable by its owner only
// (it holds passwords). Several processes may share the file: each read-modify-write holds an
// advisory lock on "<store>.lock" beside it, and a save writes only what this object changed
// since it last read the store, into the store as it is on disk at that moment.
class ProfileStore {
public:
    // The most profiles a store holds: indices travel as 16-bit numbers.
    static constexpr int max_profiles = 32767;
    // Texts longer than this many characters are cut when read.
    static constexpr std::size_t max_text_chars = 1023;

    ProfileStore(std::filesystem::path file, std::string password_key);

    // "PdfPrinter.ini" in the configuration folder of the program that makes the object
    // (platform::program_folders()), whatever the working directory; the folder is made when
    // missing.
    static std::filesystem::path default_file();

    const std::filesystem::path& file() const noexcept { return file_; }

    // Reads the whole store. The profiles are those of the sections "Profile<i>" that exist
    // for i below "ProfilesCount", in that order. A store whose "ProfilesCount" is below 1 or
    // whose Profile0 is not named "<default>" is first reset to one default profile (written
    // to the file). The actual index is brought into the list (0 when outside it).
    StoreContents open();

    // Merges what `contents` changed since the last open or save (store-wide settings,
    // profiles added, removed or updated, the actual profile; profiles are matched by name)
    // into the store as it is on disk now and writes it. `contents` becomes the merged store.
    void save(StoreContents& contents);

private:
    std::filesystem::path file_;
    std::string password_key_;
    // The store as this object last read or wrote it: what `save` compares against.
    StoreContents baseline_;
};

} // namespace tallowray
