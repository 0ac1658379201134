/*
 * Turns the desktop window's settings into stored values and back. The placement is kept as one
 * line of text, which format_placement writes and parse_placement reads in the same order of ten
 * numbers; usable_rectangle then decides whether the result suits a given screen. The clear-list
 * flag lives in memory and reaches the store only through its own read and write calls, while
 * placement and mode are passed straight through.
 */
#include "converter/ui/preferences.hpp"

#include "platform/number_text.hpp"

#include <array>

namespace ui {

WindowPlacement parse_placement(std::string_view text) {
    std::array<std::int32_t, 10> numbers{};
    std::size_t at = 0;
    // The position only moves forward. At a character that is neither a digit, a minus nor one of
    // those skipped it stays for good: "5 x 7" gives 5 and then nine zeros.
    for (std::int32_t& number : numbers) {
        bool negative = false;
        if (at < text.size() && text[at] == '-') {
            negative = true;
            ++at;
        }
        // Unsigned arithmetic wraps as the classic 32-bit accumulation does, without
        // overflowing a signed value.
        std::uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
        }
        if (negative)
            value = 0u - value;
        // The bits are kept as they are: 4294967295 turns into -1.
        number = static_cast<std::int32_t>(value);
        // Takes in the spaces, brackets and commas that format_placement writes; a minus is left
        // for the next number.
        while (at < text.size() && text[at] >= ' ' && text[at] <= '/' && text[at] != '-')
            ++at;
    }
    WindowPlacement placement;
    placement.flags = numbers[0];
    placement.show_command = numbers[1];
    placement.min_x = numbers[2];
    placement.min_y = numbers[3];
    placement.max_x = numbers[4];
    placement.max_y = numbers[5];
    placement.left = numbers[6];
    placement.top = numbers[7];
    placement.right = numbers[8];
    placement.bottom = numbers[9];
    return placement;
}

std::string format_placement(const WindowPlacement& p) {
    const auto number = [](std::int32_t value) { return platform::decimal_text(value); };
    // A default placement gives "0 1 (-1,-1) (-1,-1) (0,0,0,0)".
    return number(p.flags) + ' ' + number(p.show_command) + " (" + number(p.min_x) + ',' +
           number(p.min_y) + ") (" + number(p.max_x) + ',' + number(p.max_y) + ") (" +
           number(p.left) + ',' + number(p.top) + ',' + number(p.right) + ',' + number(p.bottom) +
           ')';
}

std::optional<QRect> usable_rectangle(const WindowPlacement& p, const QRect& screen) {
    // 64-bit widths: the stored numbers may be anything a 32-bit value holds.
    const std::int64_t width = std::int64_t{p.right} - p.left;
    const std::int64_t height = std::int64_t{p.bottom} - p.top;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::int64_t right = std::int64_t{screen.x()} + screen.width();
    const std::int64_t bottom = std::int64_t{screen.y()} + screen.height();
    // The far edges are exclusive: on a screen 1920 wide that starts at 0, a window with left 1919
    // still meets it and one with left 1920 does not.
    if (p.right <= screen.x() || p.left >= right || p.bottom <= screen.y() || p.top >= bottom)
        return std::nullopt;
    // A window larger than the screen is brought down to the screen's size.
    return QRect(p.left, p.top, static_cast<int>(std::min<std::int64_t>(width, screen.width())),
                 static_cast<int>(std::min<std::int64_t>(height, screen.height())));
}

Preferences::Preferences() = default;

Preferences::Preferences(platform::RegistryStore store) : store_(std::move(store)) {}

void Preferences::create_keys() {
    store_.create_key(product_key);
    store_.create_key(options_key);
}

std::optional<WindowPlacement> Preferences::read_placement() {
    create_keys();
    const auto text = store_.get_string(product_key, placement_value);
    // The added 1 counts the terminating NUL, so 79 characters pass and 80 do not.
    if (!text || text->empty() || text->size() + 1 > placement_limit)
        return std::nullopt;
    return parse_placement(*text);
}

void Preferences::write_placement(const WindowPlacement& placement) {
    create_keys();
    store_.set_string(product_key, placement_value, format_placement(placement));
}

void Preferences::read_clear_list() {
    create_keys();
    // A missing value leaves the flag as it stands; any number but 0 turns it on.
    if (const auto value = store_.get_dword(product_key, clear_list_value))
        clear_list_ = *value != 0;
}

void Preferences::write_clear_list() {
    create_keys();
    store_.set_dword(product_key, clear_list_value, clear_list_ ? 1 : 0);
}

int Preferences::read_mode() {
    create_keys();
    const auto value = store_.get_dword(options_key, mode_value);
    // Compared unsigned, before the cast, so 0xFFFFFFFF gives 0 and not -1.
    if (!value || *value > 2)
        return 0;
    return static_cast<int>(*value);
}

void Preferences::write_mode(int mode) {
    create_keys();
    store_.set_dword(options_key, mode_value, static_cast<std::uint32_t>(mode));
}

} // namespace ui
