#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"

#include <optional>

namespace imaging {

// JPEG through libjpeg-turbo: baseline, progressive and arithmetic-coded 8-bit data; grey
// stays 8-bit grey (with a ramp), colour, CMYK and YCCK become 24-bit RGB (Adobe-inverted
// CMYK recognised). Resolution: JFIF density (dots per inch or per centimetre; an aspect
// ratio alone is none), else EXIF, else the Photoshop resolution resource. A file whose
// data ends before the image does fails. The decoded bitmap carries the file's bytes as a
// JpegSource when its data may be copied into a PDF as it is (8-bit Huffman-coded); a
// Motion-JPEG frame's bytes have the standard Huffman tables it leaves out put in.
// Both functions throw ImageError when the file cannot be read as a JPEG.
ImageInfo probe_jpeg(ByteSource& source, const DecodeLimits& limits);
DecodedImage decode_jpeg(ByteSource& source, const DecodeLimits& limits);

// The file's data for copying as it is, when it is 8-bit Huffman-coded with its own tables
// and ends with its end-of-image marker; nullopt otherwise. Never decodes.
std::optional<DecodedImage> read_coded_jpeg(ByteSource& source, const DecodeLimits& limits);

} // namespace imaging
