#pragma once

#include "platform/registry.hpp"

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// A window placement as the settings store keeps it: ten signed numbers.
struct WindowPlacement {
    std::int32_t flags = 0;
    std::int32_t show_command = 1; // shown normally
    std::int32_t min_x = -1, min_y = -1;
    std::int32_t max_x = -1, max_y = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// Reads the ten numbers from the start of `text`: for each an optional "-", then decimal
// digits (none gives 0), then every following character from " " to "/" except "-" is
// skipped. Numbers that do not fit wrap around as 32-bit values; nothing is ever refused.
WindowPlacement parse_placement(std::string_view text);

// "flags show (min_x,min_y) (max_x,max_y) (left,top,right,bottom)", locale-free.
std::string format_placement(const WindowPlacement& placement);

// The normal rectangle of `placement` when it may be applied: not empty and meeting
// `screen`; nullopt otherwise.
std::optional<QRect> usable_rectangle(const WindowPlacement& placement, const QRect& screen);

// What the desktop window remembers between runs, in the per-user settings store under
// "Software\Brindlewick\Folionic": the window placement, the "clear list after PDF
// generation" option and the conversion mode (subkey "Options"). Every access creates the
// keys when they are missing. Failures to read or write are silent and leave the defaults.
class Preferences {
public:
    static constexpr std::string_view product_key = "Software\\Brindlewick\\Folionic";
    static constexpr std::string_view options_key = "Software\\Brindlewick\\Folionic\\Options";
    static constexpr std::string_view placement_value = "Window Placement";
    static constexpr std::string_view clear_list_value = "Clean files list";
    static constexpr std::string_view mode_value = "Mode";
    // The placement text, terminating NUL included, never takes more than this.
    static constexpr std::size_t placement_limit = 80;

    // The store of the current user.
    Preferences();
    explicit Preferences(platform::RegistryStore store);

    // The placement stored, or nullopt when there is none (missing, empty or too long).
    std::optional<WindowPlacement> read_placement();
    void write_placement(const WindowPlacement& placement);

    // The clear-list flag (false when missing).
    bool clear_list() const noexcept { return clear_list_; }
    void set_clear_list(bool on) noexcept { clear_list_ = on; }
    void read_clear_list();
    void write_clear_list();

    // The stored conversion mode: 0 when missing, not a number, or outside 0 to 2.
    int read_mode();
    void write_mode(int mode);

    platform::RegistryStore& store() noexcept { return store_; }

private:
    void create_keys();

    platform::RegistryStore store_;
    bool clear_list_ = false;
};

} // namespace ui
