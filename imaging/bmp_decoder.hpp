#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"

namespace imaging {

// Our own BMP reader: Windows headers (40 to 124 bytes), the OS/2 1.x and 2.x headers;
// 1, 2, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, bit fields with or without alpha; bottom-up and
// top-down rows. Palette images keep their palette (2-bit data becomes 4-bit); 16 and
// 32-bit data becomes 24-bit, its alpha composited onto white and kept aside.
// Both functions throw ImageError when the file cannot be read as a BMP.
ImageInfo probe_bmp(ByteSource& source, const DecodeLimits& limits);
DecodedImage decode_bmp(ByteSource& source, const DecodeLimits& limits);

} // namespace imaging
