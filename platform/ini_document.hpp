#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// An INI file held in memory with the rules of the classic private-profile functions:
// section and key names match without regard to ASCII case, blanks around names and values
// are trimmed, one pair of matching surrounding quotes is removed from a value on read, the
// first occurrence of a section or key wins, and a write keeps every other line of the file
// (comments, blank lines, lines it does not understand) as it was.
//
// Reading tolerates anything: a UTF-8 byte-order mark, CRLF or LF line ends, no newline at the
// end, garbage lines, NUL bytes. `save` replaces the file atomically (temporary file + rename).
class IniDocument {
public:
    IniDocument() = default;

    // Reads `file`. A missing or unreadable file gives an empty document and false.
    bool load(const std::filesystem::path& file);

    // Writes the document to `file` through a temporary file in the same folder that is then
    // renamed over it, so the old file survives any failure. A new file gets `new_file_mode`,
    // an existing one keeps its mode. Returns false on failure.
    bool save(const std::filesystem::path& file, unsigned new_file_mode = 0644) const;

    // The value of `key` in `section`, or nullopt when the section or key is absent.
    // An empty value reads as "" (present but empty).
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Sets `key` in `section`, adding the section at the end and the key after the section's
    // last entry when they are missing.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // Adds `key` at the end of the document, that is to the last section, without looking
    // for an existing entry. For building a new file in order.
    void append(std::string_view key, std::string_view value);

    // Removes every line of `key` in the first `section`. Returns true when something went.
    bool remove_key(std::string_view section, std::string_view key);

    // Removes the first section with this name, its header and all its lines.
    bool remove_section(std::string_view section);

    bool has_section(std::string_view section) const;

    // Section names in file order (first occurrence of each name only).
    std::vector<std::string> section_names() const;

    // The keys and raw (unquoted) values of the first `section`, in file order.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // The whole text as it would be saved.
    std::string text() const;

    // --- Bulk access, in one pass over the document (for large files) ---

    // The values get() gives for the keys `prefix`0, `prefix`1, … `prefix`(count - 1) of
    // `section` (the number in decimal, without leading zeros), in that order, up to the
    // highest of them the section has; "" for a key below it that is not there.
    std::vector<std::string> numbered(std::string_view section, std::string_view prefix,
                                      std::size_t count) const;

    // Every value that get() would return, keyed by section and key names folded with
    // fold_name.
    using Index = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;
    Index index() const;
    // A section or key name in the form Index uses: ASCII letters in lower case.
    static std::string fold_name(std::string_view name);

    // Values for one section, in order.
    struct SectionValues {
        std::string section;
        std::vector<std::pair<std::string, std::string>> values;
    };
    // The same result as calling set() for every value in order. Values must not hold line
    // breaks.
    void set_many(const std::vector<SectionValues>& sections);

    // The same result as calling remove_section() for each name once.
    void remove_sections(const std::vector<std::string>& names);

private:
    struct Line {
        std::string raw;     // the line as read or written, without its line end
        std::string section; // header lines: the section name (trimmed); others: empty
        std::string key;     // entry lines: the key (trimmed); others: empty
        bool is_header = false;
        bool is_entry = false;
    };

    static Line parse_line(std::string raw);
    // Index of the first header line of `section`, or npos.
    std::size_t find_section(std::string_view section) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t section_end(std::size_t header) const;

    std::vector<Line> lines_;
};

// An INI file read once and only read, held as its text: get() and numbered() give what
// IniDocument's give (the same rules), with no record per line, so a file of many thousand
// entries costs its size and no more. The values are views into the text, valid while the
// object lives and is not loaded again.
class IniText {
public:
    IniText() = default;

    // Reads `file`. A missing or unreadable file gives an empty text and false.
    bool load(const std::filesystem::path& file);

    std::optional<std::string_view> get(std::string_view section, std::string_view key) const;

    std::vector<std::string_view> numbered(std::string_view section, std::string_view prefix,
                                           std::size_t count) const;

    // The text, for a caller to take over (moved from the result, it leaves this object empty);
    // the views given before point into it until it is moved.
    std::string&& take_text() noexcept { return std::move(text_); }

private:
    // Calls `take(key, line)` for each entry line of the first `section`, in order, until it
    // returns false.
    template <typename Take> void for_each_entry(std::string_view section, Take take) const;

    std::string text_;
};

// Case-insensitive comparison of ASCII names, as the profile functions compare them.
bool names_equal(std::string_view a, std::string_view b) noexcept;

// Removes blanks (space, tab) at both ends.
std::string_view trim_blanks(std::string_view text) noexcept;

// The value of `key` in `section` of `file`, or nullopt when absent (file, section or key).
std::optional<std::string> read_profile_string(const std::filesystem::path& file,
                                               std::string_view section, std::string_view key);

} // namespace platform
