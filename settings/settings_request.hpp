#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace settings {

// What the command line asks of the settings dialog. Built once at start-up; the dialog
// reads it and never changes it.
struct SettingsRequest {
    bool show_security = false;      // -p: the Security page
    bool show_general = false;       // -s: the General page
    bool show_document_info = false; // -d: the Document info page
    bool show_raster = false;        // -r, or forced when no PDF page is asked for
    bool show_profiles = false;      // -m, cleared when no PDF page is asked for
    bool show_common = false;        // -o: the Common page (interface language)
    bool show_bookmarks = false;     // -b: the "Use bookmarks" box of the General page
    std::string caption;             // -c: replaces the dialog's caption when not empty
    // -h: the X11 id of the window that owns the dialog; none when absent or 0.
    std::optional<std::uint32_t> parent_window;

    bool operator==(const SettingsRequest&) const = default;
};

enum class CommandLineError {
    memory,          // the argument table could not be allocated
    wrong_parameters // any parse error: unknown or repeated switch, missing value, stray word
};

// Parses the argument vector (program name first) with the table of nine switches
// -p -s -d -r -m -c STRING -h HWND -o -b, each at most once, no long forms. Applies the page
// rule: without -p, -s and -d the profile box is dropped and the Raster settings page forced.
std::variant<SettingsRequest, CommandLineError> parse_command_line(int argc, char** argv);

// The value of -h: an optional sign and decimal digits, nothing else (no blanks, no
// hexadecimal, no unit suffixes). The number must fit 32 bits, signed or unsigned; a negative
// number stands for its 32-bit two's complement, as a handle printed as a signed integer.
// Returns nullopt for any other text.
std::optional<std::uint32_t> parse_window_id(std::string_view text);

// One switch of the table: its letter, what it takes ("STRING", empty for none) and what it
// does, as the manual page lists it.
struct SwitchHelp {
    char letter;
    std::string value;
    std::string glossary;
};

// The nine switches, in the table's order.
std::vector<SwitchHelp> switch_help();

// The message shown for a command-line error.
const char* error_message(CommandLineError error) noexcept;

} // namespace settings
