#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "imaging/bitmap.hpp"
#include "pdf/object_writer.hpp"

namespace pdf {

// The image compression codes of AddImageFromBitmap.
enum class ImageCompression { flate = 0, jpeg = 1, ccitt_g3_1d = 2, ccitt_g3_2d = 3, ccitt_g4 = 4 };

// How a bitmap's samples appear in the PDF.
struct SampleLayout {
    std::string colour_space; // PDF syntax: a name or an /Indexed array
    int bits = 8;             // bits per component
    bool invert = false;      // 1-bit samples are written inverted (white-first palettes)
};

// Grey, RGB or indexed: a 1-bit black-and-white palette (either order), a grey ramp of 16 or
// 256 entries and 24-bit RGB become device colours, every other palette /Indexed, its colour
// table written by `table` (as a hexadecimal string when not given).
SampleLayout
sample_layout(const imaging::Bitmap& bitmap,
              const std::function<std::string(std::span<const std::uint8_t>)>& table = {});

// Throws PdfError(invalid_argument) when the bitmap's fields do not describe its pixels.
void check_bitmap(const imaging::Bitmap& bitmap);

// What write_image did.
struct WrittenImage {
    int object = 0;
    bool soft_mask = false; // transparency was written: the document needs PDF 1.4
};

// Writes a bitmap as an image XObject (and its alpha as a /SMask when `with_alpha`):
//  - flate: the samples, Flate-compressed row by row;
//  - jpeg: the source JPEG's bytes unchanged when the bitmap carries a JPEG that PDF readers
//    decode and that has the bitmap's size (CMYK with an Adobe marker gets the inverting
//    /Decode), else the pixels encoded with libjpeg-turbo at `jpeg_quality`; 1-bit bitmaps
//    get Flate;
//  - the CCITT codes: fax data with the palette's black shown black, for 1-bit bitmaps;
//    others get Flate.
// Encoded data is complete before the object is begun, so an encoder failure leaves the file
// as it was. Throws PdfError.
WrittenImage write_image(ObjectWriter& writer, const imaging::Bitmap& bitmap,
                         ImageCompression compression, bool with_alpha);

constexpr int jpeg_quality = 90;

} // namespace pdf
