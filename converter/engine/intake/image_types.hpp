#pragma once

#include <array>
#include <string_view>

namespace intake {

// The extensions of the image files the converter reads, in their fixed order, and the
// search patterns made from them.
inline constexpr std::array<std::string_view, 7> image_extensions = {
    ".tif", ".tiff", ".jpg", ".jpeg", ".bmp", ".png", ".emf"};
inline constexpr std::array<std::string_view, 7> image_search_patterns = {
    "*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.bmp", "*.png", "*.emf"};

// True when `extension` (dot included) is one of image_extensions, without regard to case.
bool is_image_extension(std::string_view extension);

// True when the last component of `path` has an image extension.
bool has_image_extension(std::string_view path);

} // namespace intake
