#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

// One palette colour.
struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The file a JPEG frame came from, so that a PDF writer can copy its DCT data unchanged.
struct JpegSource {
    std::vector<std::uint8_t> bytes; // the whole JPEG stream, SOI to EOI
    int width = 0;
    int height = 0;
    int components = 0;          // 1 grey, 3 colour, 4 CMYK/YCCK
    bool adobe_inverted = false; // 4 components with an Adobe APP14 marker: inverted CMYK
};

// The CCITT-coded data of a bi-level TIFF frame held in one strip, so that a PDF writer can
// copy it as a /CCITTFaxDecode stream instead of decoding and coding again.
struct CcittSource {
    std::vector<std::uint8_t> bytes; // the strip as stored, bits already most significant first
    int width = 0;
    int height = 0;
    int k = 0; // -1 Group 4, 0 Group 3 one-dimensional, 4 Group 3 two-dimensional
    // Fax coders code 0-bits as white runs whatever the file's photometric says. When the
    // file means 1 = white (min-is-black), the stream must be read with /BlackIs1 true.
    bool black_is_1 = false;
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

    // Set when the frame came from a JPEG file whose data may be copied unchanged.
    std::shared_ptr<const JpegSource> jpeg;

    // Set when the frame is a bi-level TIFF frame in one CCITT-coded strip whose data may be
    // copied unchanged. `pixels` always holds the same picture decoded.
    std::shared_ptr<const CcittSource> ccitt;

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
