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

} // namespace engine
