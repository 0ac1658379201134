/*
 * Checks the first record of an enhanced metafile and unpacks its little-endian fields into an
 * EmfHeader. The file variant reads at most 108 bytes, passes them to the parser together with the
 * file's full size, and turns a failure to open or read into an empty result.
 */
#include "imaging/emf_header.hpp"

#include "imaging/byte_source.hpp"

#include <array>
#include <exception>

namespace imaging {

namespace {

constexpr std::size_t minimum_header = 88;
// Also the offset of the micrometre size: its two 32-bit values fill bytes 100 to 107, which is
// why that field needs the full 108 bytes.
constexpr std::size_t opengl_header = 100;
constexpr std::size_t full_header = 108;

// Built byte by byte, so neither the alignment of `p` nor the host's byte order matters. Each byte
// is widened to unsigned before shifting, which keeps a high top byte out of a sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::int32_t le32s(const std::uint8_t* p) { return static_cast<std::int32_t>(le32(p)); }

EmfHeader::Rect rect_at(const std::uint8_t* p) {
    return {le32s(p), le32s(p + 4), le32s(p + 8), le32s(p + 12)};
}
EmfHeader::Size size_at(const std::uint8_t* p) { return {le32s(p), le32s(p + 4)}; }

} // namespace

std::optional<EmfHeader> parse_emf_header(std::span<const std::uint8_t> head,
                                          std::uint64_t total_size) {
    // Covers every fixed offset read below; the last field starts at 80 and ends at byte 87.
    if (head.size() < minimum_header)
        return std::nullopt;
    const std::uint8_t* p = head.data();
    EmfHeader header;
    header.header_size = le32(p + 4);
    // The declared length is held against the whole metafile, not `head`, which may be just its
    // beginning: a 200-byte header passes with 108 bytes at hand if the metafile has at least 200.
    if (le32(p) != emf_header_record_type || le32(p + 40) != emf_signature ||
        header.header_size < minimum_header || header.header_size > total_size)
        return std::nullopt;
    header.bounds = rect_at(p + 8);
    header.frame = rect_at(p + 24);
    header.version = le32(p + 44);
    header.file_bytes = le32(p + 48);
    header.records = le32(p + 52);
    header.handles = static_cast<std::uint16_t>(p[56] | p[57] << 8);
    header.device = size_at(p + 72);
    header.millimeters = size_at(p + 80);
    // Optional tails: the pixel format (to 100 bytes), then the size in micrometres (to 108).
    if (header.header_size >= full_header && head.size() >= full_header)
        header.micrometers = size_at(p + opengl_header);
    // Without positive extents the device gives no usable ratio of pixels to millimetres.
    if (header.device.cx <= 0 || header.device.cy <= 0 || header.millimeters.cx <= 0 ||
        header.millimeters.cy <= 0)
        return std::nullopt;
    return header;
}

std::optional<EmfHeader> read_emf_header(const std::string& path) {
    try {
        FileSource source(path);
        std::array<std::uint8_t, full_header> head{};
        const std::ptrdiff_t got = source.read_at(0, head.data(), head.size());
        if (got < 0)
            return std::nullopt;
        // A file shorter than 88 bytes arrives here with its true count and is refused by the
        // parser.
        return parse_emf_header({head.data(), static_cast<std::size_t>(got)}, source.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace imaging
