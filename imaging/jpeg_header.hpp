#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging {

// What a PDF needs to know of a JPEG stream that it embeds as /DCTDecode.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;          // 1, 3 or 4
    int precision = 0;           // bits per sample
    bool adobe = false;          // an Adobe APP14 marker precedes the frame
    bool huffman_tables = false; // a DHT segment precedes the first scan
    std::size_t first_scan = 0;  // offset of the first scan's SOS marker
    bool embeddable = false;     // baseline, extended or progressive Huffman coding with its own
                                 // tables, 8 bits
};

// Reads the markers up to the first scan. Returns nothing when the bytes are not a JPEG
// stream or end before the first scan.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> bytes);

} // namespace imaging
