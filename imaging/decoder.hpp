#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"

#include <string>

namespace imaging {

// Header values of one frame without decoding its pixels: the same values decode_image
// gives for that frame. `type` 0 detects the format from the first bytes; another type
// code makes a file of any other format fail (wrong_format). Throws ImageError.
ImageInfo probe_image(ByteSource& source, int frame = 0, int type = 0,
                      const DecodeLimits& limits = {});
ImageInfo probe_image(const std::string& path, int frame = 0, int type = 0,
                      const DecodeLimits& limits = {});

// One frame decoded. Same rules as probe_image. Throws ImageError.
DecodedImage decode_image(ByteSource& source, int frame = 0, int type = 0,
                          const DecodeLimits& limits = {});
DecodedImage decode_image(const std::string& path, int frame = 0, int type = 0,
                          const DecodeLimits& limits = {});

} // namespace imaging
