#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// The kit's type codes. JPEG 3 and TIFF 6 are fixed: callers store and compare them.
inline constexpr int image_type_unknown = 0;
inline constexpr int image_type_bmp = 1;
inline constexpr int image_type_jpeg = 3;
inline constexpr int image_type_png = 4;
inline constexpr int image_type_tiff = 6;

// The number of leading bytes detect_image_type needs at most.
inline constexpr std::size_t image_signature_size = 8;

// The format of a file judged from its first bytes (never from its name); image_type_unknown
// when they match none of the four formats.
int detect_image_type(std::span<const std::uint8_t> head) noexcept;

} // namespace imaging
