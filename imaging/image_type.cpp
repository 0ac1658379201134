/*
 * Compares a file's leading bytes with fixed signatures and returns the first match's type code.
 */
#include "imaging/image_type.hpp"

#include <algorithm>
#include <array>

namespace imaging {

namespace {

// The size test must come first, because std::equal would otherwise read past the end of a short
// head.
bool starts_with(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

} // namespace

int detect_image_type(std::span<const std::uint8_t> head) noexcept {
    if (starts_with(head, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return image_type_png;
    if (starts_with(head, {0xFF, 0xD8, 0xFF}))
        return image_type_jpeg;
    // Classic TIFF (42) and BigTIFF (43), either byte order.
    if (starts_with(head, {'I', 'I', 42, 0}) || starts_with(head, {'M', 'M', 0, 42}) ||
        starts_with(head, {'I', 'I', 43, 0}) || starts_with(head, {'M', 'M', 0, 43}))
        return image_type_tiff;
    // Two letters are a weak match, so at least six bytes must be present; "BM" alone stays
    // unknown.
    if (starts_with(head, {'B', 'M'}) && head.size() >= 6)
        return image_type_bmp;
    return image_type_unknown;
}

} // namespace imaging
