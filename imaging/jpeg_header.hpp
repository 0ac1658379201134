#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

// What a PDF needs to know of a JPEG stream that it embeds as /DCTDecode.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;          // 1, 3 or 4
    int precision = 0;           // bits per sample
    std::uint8_t frame = 0;      // the frame's SOFn marker code (0xC0 baseline, ...)
    bool adobe = false;          // an Adobe APP14 marker precedes the frame
    bool huffman_tables = false; // a DHT segment precedes the first scan
    std::size_t first_scan = 0;  // offset of the first scan's SOS marker
    bool embeddable = false;     // baseline, extended or progressive Huffman coding with its own
                                 // tables, 8 bits
};

// Reads the markers up to the first scan. Returns nothing when the bytes are not a JPEG
// stream or end before the first scan.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> bytes);

// One DHT segment, marker included, holding the four typical Huffman tables of ITU-T T.81
// Annex K.3 (DC and AC of luminance as tables 0, of chrominance as tables 1): the tables a
// Motion-JPEG frame leaves out and every decoder then assumes.
std::span<const std::uint8_t> standard_huffman_segment();

// A Huffman-coded 8-bit stream that has no Huffman tables before its first scan (a
// Motion-JPEG frame), with the standard tables put in right before that scan's SOS marker:
// the same picture, now complete for a reader that knows no default tables. Nullopt when
// the stream is no JPEG, has tables of its own, or is coded in a way the tables do not
// serve (arithmetic, lossless, other precisions).
std::optional<std::vector<std::uint8_t>>
with_standard_huffman_tables(std::span<const std::uint8_t> bytes);

} // namespace imaging
