#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/bitmap.hpp"
#include "imaging/frame_rows.hpp"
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

// An image coded into its finished stream, ready to be written as an object of any document:
// the dictionary entries and the data as they go into the file, before encryption. Made by
// code_image from a bitmap alone, so any thread may make one while a document is written on
// another; the data of a copied JPEG, PNG or fax source is shared with the bitmap, not copied.
struct CodedImage {
    int width = 0;
    int height = 0;
    std::string colour_space;                   // a device colour space; empty for /Indexed
    std::vector<imaging::PaletteEntry> palette; // the colour table of an /Indexed space
    int bits = 8;                               // bits per component
    std::string entries; // after /BitsPerComponent (and /SMask): /Decode, /Filter, /DecodeParms
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    // Or the data lies in a file: a JPEG file's stream, copied from there as it is written.
    std::shared_ptr<const imaging::FileRun> file_data;
    // The data was deflated here: /Filter /FlateDecode follows the entries and /Length is an
    // object of its own after the stream, as for a stream compressed while it is written.
    bool deflated = false;

    // The alpha as a soft mask (deflated 8-bit grey rows with the PNG predictor), written only
    // into a document that takes transparency; empty when the bitmap has no alpha.
    std::shared_ptr<const std::vector<std::uint8_t>> mask;
    std::string mask_entries; // after /BitsPerComponent: /Matte, /DecodeParms

    // The bytes the image holds in memory.
    std::size_t size() const noexcept {
        return (data ? data->size() : 0) + (mask ? mask->size() : 0);
    }
};

// Codes a bitmap as write_image below would write it, touching no document. Throws PdfError
// (or std::bad_alloc).
CodedImage code_image(const imaging::Bitmap& bitmap, ImageCompression compression);

// Writes a coded image as an image XObject, and its soft mask when `with_alpha`; the colour
// table and the data are encrypted here in a protected document.
WrittenImage write_coded_image(ObjectWriter& writer, const CodedImage& image, bool with_alpha);

// Writes a bitmap as an image XObject (and its alpha as a /SMask when `with_alpha`):
//  - flate: the samples, Flate-compressed row by row;
//  - jpeg: the source JPEG's bytes unchanged when the bitmap carries a JPEG that PDF readers
//    decode and that has the bitmap's size (CMYK with an Adobe marker gets the inverting
//    /Decode), else the pixels encoded with libjpeg-turbo at `jpeg_quality`; 1-bit bitmaps
//    get Flate;
//  - the CCITT codes: fax data with the palette's black shown black, for 1-bit bitmaps;
//    others get Flate.
// The image is coded whole (code_image) before the object is begun, so a coder's failure
// leaves the file as it was. Throws PdfError.
WrittenImage write_image(ObjectWriter& writer, const imaging::Bitmap& bitmap,
                         ImageCompression compression, bool with_alpha);

// Writes a frame read by rows as a Flate image XObject without holding its pixels: the same
// object write_image writes with Flate for the frame decoded whole. A frame whose data fails
// part way has its stream ended with blank rows, so the file stays whole, and the ImageError
// is rethrown. Throws PdfError.
WrittenImage write_image_rows(ObjectWriter& writer, imaging::FrameRows& rows);

constexpr int jpeg_quality = 90;

} // namespace pdf
