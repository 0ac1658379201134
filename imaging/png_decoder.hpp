#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/frame_rows.hpp"

#include <memory>
#include <string>

#include <optional>

namespace imaging {

// PNG through libpng: every colour type and bit depth, interlaced or not. Grey and palette
// images keep their palette (1, 4 or 8 bits; 2-bit data becomes 4-bit, 16-bit grey 8-bit);
// colour becomes 24-bit. Transparency (alpha channel or tRNS) is composited onto white and
// kept aside; a palette image with tRNS stays a palette image with composited entries.
// Gamma and background chunks are ignored. Resolution comes from pHYs in pixels per metre.
// `alpha` other than `composite` leaves the colours as stored (`ignore` also drops the
// opacity). Both functions throw ImageError when the file cannot be read as a PNG.
ImageInfo probe_png(ByteSource& source, const DecodeLimits& limits);
DecodedImage decode_png(ByteSource& source, const DecodeLimits& limits,
                        AlphaUse alpha = AlphaUse::composite);

// The image data (IDAT chunks joined) for copying as it is, when the image has no
// transparency, is not interlaced and has at most 8 bits per sample, and every IDAT chunk is
// whole with a matching CRC; nullopt otherwise. Never inflates.
std::optional<DecodedImage> read_coded_png(ByteSource& source, const DecodeLimits& limits);

// The image at `path` read by rows (frame_rows.hpp), or nullptr when it is read whole. Throws
// ImageError.
std::unique_ptr<FrameRows> open_png_rows(const std::string& path, const DecodeLimits& limits);

} // namespace imaging
