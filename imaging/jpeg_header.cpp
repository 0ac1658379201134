#include "imaging/jpeg_header.hpp"

namespace imaging {

std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    JpegHeader header;
    bool sequential_or_progressive = false;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9) // end of image before any scan
            return std::nullopt;
        const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        const std::uint8_t* segment = bytes.data() + at + 4;
        const std::size_t segment_size = length - 2;

        if (marker == 0xEE && segment_size >= 5 && segment[0] == 'A' && segment[1] == 'd' &&
            segment[2] == 'o' && segment[3] == 'b' && segment[4] == 'e')
            header.adobe = true;

        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && header.components == 0) {
            if (segment_size < 6)
                return std::nullopt;
            header.precision = segment[0];
            header.height = segment[1] << 8 | segment[2];
            header.width = segment[3] << 8 | segment[4];
            header.components = segment[5];
            // SOF0 baseline, SOF1 extended and SOF2 progressive, Huffman-coded, are what
            // every PDF reader decodes; lossless, hierarchical and arithmetic coding are not.
            sequential_or_progressive = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
            if (segment_size < 6 + 3 * static_cast<std::size_t>(header.components))
                return std::nullopt;
        }
        if (marker == 0xC4)
            header.huffman_tables = true;
        if (marker == 0xDA) {
            // The first scan: a frame must have come, and its Huffman tables (a Motion-JPEG
            // frame leaves them out, and not every reader knows the standard ones).
            if (header.components == 0)
                return std::nullopt;
            header.first_scan = at;
            header.embeddable =
                sequential_or_progressive && header.huffman_tables && header.precision == 8 &&
                header.width > 0 && header.height > 0 &&
                (header.components == 1 || header.components == 3 || header.components == 4);
            return header;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace imaging
