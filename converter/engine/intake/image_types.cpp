/*
 * Judges a path by its extension alone: platform::split_path cuts the extension off, and it is
 * compared with each entry of image_extensions, ASCII letters without regard to case.
 */
#include "converter/engine/intake/image_types.hpp"

#include "platform/paths.hpp"

#include <algorithm>

namespace intake {

bool is_image_extension(std::string_view extension) {
    const auto equal_ignoring_case = [](std::string_view a, std::string_view b) {
        // The four-iterator form also compares lengths, so ".tif" never matches ".tiff".
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            const auto lower = [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            };
            return lower(x) == lower(y);
        });
    };
    return std::any_of(
        image_extensions.begin(), image_extensions.end(),
        [&](std::string_view known) { return equal_ignoring_case(known, extension); });
}

bool has_image_extension(std::string_view path) {
    return is_image_extension(platform::split_path(path).extension);
}

} // namespace intake
