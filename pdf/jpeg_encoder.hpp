#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"

namespace pdf {

// Encodes a bitmap (palette or RGB) as a baseline JPEG with libjpeg-turbo: greyscale when
// every palette entry is grey, colour otherwise. Throws PdfError when the encoder fails.
std::vector<std::uint8_t> encode_jpeg(const imaging::Bitmap& bitmap, int quality);

} // namespace pdf
