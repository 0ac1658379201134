#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"

#include <optional>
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

// The frame's coded data without its pixels, when the file holds it in one of `wanted` and it
// shows exactly the picture decode_image would give: a bitmap whose coded_only() is true,
// and the same header values. nullopt when it does not (decode the frame instead); reads
// headers and the coded data, never decodes them. Throws ImageError when the headers cannot
// be read, as decode_image would.
std::optional<DecodedImage> read_coded_image(ByteSource& source, int frame, int type,
                                             const CopyableCodings& wanted,
                                             const DecodeLimits& limits = {});
std::optional<DecodedImage> read_coded_image(const std::string& path, int frame, int type,
                                             const CopyableCodings& wanted,
                                             const DecodeLimits& limits = {});

} // namespace imaging
