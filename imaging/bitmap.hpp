#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

class FileRun;

// One palette colour.
struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The file a JPEG frame came from, so that a PDF writer can copy its DCT data unchanged.
struct JpegSource {
    // The whole JPEG stream, SOI to EOI; or, when `run` is set, its start through the first
    // scan's header, and the whole stream lies in `run` (read for copying, never held).
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const FileRun> run;
    int width = 0;
    int height = 0;
    int components = 0;          // 1 grey, 3 colour, 4 CMYK/YCCK
    bool adobe_inverted = false; // 4 components with an Adobe APP14 marker: inverted CMYK
};

// The CCITT-coded data of a bi-level TIFF frame, so that a PDF writer can copy it as a
// /CCITTFaxDecode stream instead of decoding and coding again.
struct CcittSource {
    std::vector<std::uint8_t> bytes; // the strips as stored, joined, most significant bit first
    int width = 0;
    int height = 0;
    int k = 0; // -1 Group 4, 0 Group 3 one-dimensional, 4 Group 3 two-dimensional
    // Fax coders code 0-bits as white runs whatever the file's photometric says. When the
    // file means 1 = white (min-is-black), the stream must be read with /BlackIs1 true.
    bool black_is_1 = false;
};

// The image data of a PNG file that has no transparency, is not interlaced and has at most 8
// bits per sample: its IDAT chunks joined, one zlib stream of filtered rows, which a PDF's
// Flate filter with /Predictor 15 turns back into the samples.
struct PngSource {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    int colours = 1;                   // samples per pixel: 1 grey or palette index, 3 RGB
    int bits = 8;                      // bits per sample: 1, 2, 4 or 8
    std::vector<PaletteEntry> palette; // the file's palette for palette images, else empty
};

// Decoded pixels, as the image kit hands them to the PDF component.
//
// Rows run top to bottom, each `stride` bytes long (at least the packed row length).
// 1, 4 and 8 bits per pixel: palette indices, packed most significant bit first, with
// `palette` holding 2, 16 or 256 entries (grey images carry a grey ramp).
// 24 bits per pixel: red, green, blue bytes.
// `alpha`, when not empty, holds width × height 8-bit opacity values (rows top to bottom);
// the colour samples are already composited onto white.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0; // 1, 4, 8 or 24
    std::size_t stride = 0;
    std::vector<PaletteEntry> palette;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> alpha;

    // A bitmap may carry its file's coded data, which a PDF writer copies instead of coding
    // the pixels again. One read for copying (Image::LoadCoded) carries the data alone: no
    // pixels, `stride` 0, while the other fields say what decoding would give.

    // Set when the frame came from a JPEG file whose data may be copied unchanged.
    std::shared_ptr<const JpegSource> jpeg;

    // Set when the frame is a bi-level TIFF frame whose CCITT strips may be copied unchanged.
    std::shared_ptr<const CcittSource> ccitt;

    // Set when the frame is a PNG image whose data may be copied unchanged.
    std::shared_ptr<const PngSource> png;

    // True when the bitmap carries coded data and no pixels.
    bool coded_only() const noexcept { return pixels.empty() && (jpeg || ccitt || png); }

    const std::uint8_t* row(int y) const noexcept {
        return pixels.data() + static_cast<std::size_t>(y) * stride;
    }
    std::uint8_t* row(int y) noexcept {
        return pixels.data() + static_cast<std::size_t>(y) * stride;
    }

    static std::size_t packed_stride(int width, int bits_per_pixel) noexcept {
        return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel) + 7) / 8;
    }
};

} // namespace imaging
