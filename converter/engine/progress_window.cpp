/*
 * Supplies the numbers of two registered messages, each registered on first use and then kept, and
 * packs two page counts into one message parameter.
 */
#include "converter/engine/progress_window.hpp"

namespace engine {

std::uint32_t um_progress_position() {
    static const std::uint32_t id =
        platform::register_window_message("C4179363-A04E-4209-9DBD-E117B6E9C002");
    return id;
}

std::uint32_t um_conversion_finished() {
    static const std::uint32_t id =
        platform::register_window_message("21DA3095-5863-46ad-834A-EB14B8960172");
    return id;
}

static_assert(sizeof(std::uintptr_t) >= 8, "wParam holds two 32-bit page counts");

// The total is widened before the shift, which would be undefined on 32 bits. Done 3 of 5 gives
// 0x500000003.
std::uintptr_t progress_wparam(ProgressPages pages) noexcept {
    return static_cast<std::uintptr_t>(pages.total) << 32 | pages.done;
}

ProgressPages progress_pages(std::uintptr_t wparam) noexcept {
    return ProgressPages{static_cast<std::uint32_t>(wparam & 0xFFFFFFFFu),
                         static_cast<std::uint32_t>(wparam >> 32)};
}

} // namespace engine
