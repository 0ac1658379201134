#pragma once

#include "imaging/bitmap.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace metafile {

// Decodes a JPEG stream held in memory into a 24-bit bitmap (grey and CMYK converted), with
// `jpeg` set so that a PDF writer may copy the stream. Refuses images of more than
// `max_pixels` pixels.
std::optional<imaging::Bitmap> decode_jpeg(std::span<const std::uint8_t> data,
                                           std::uint64_t max_pixels, std::string* why);

// Decodes a PNG stream held in memory into a 24-bit bitmap with alpha when it has any.
std::optional<imaging::Bitmap> decode_png(std::span<const std::uint8_t> data,
                                          std::uint64_t max_pixels, std::string* why);

} // namespace metafile
