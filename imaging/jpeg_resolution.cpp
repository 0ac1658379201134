/*
 * Extracts a pixel density from two kinds of JPEG metadata payload: EXIF's TIFF directory and
 * Photoshop's list of resource blocks. Both parsers match the signature first and then walk the
 * structure, testing offsets and lengths against the payload before following them. The EXIF path
 * reads through TiffBlock, which hides the byte order; the Photoshop path is big-endian
 * throughout. They share no state, and a caller picks one by the segment it holds.
 */
#include "imaging/jpeg_resolution.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

constexpr std::uint16_t tag_x_resolution = 0x011A;
constexpr std::uint16_t tag_y_resolution = 0x011B;
constexpr std::uint16_t tag_resolution_unit = 0x0128;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_rational = 5;
constexpr std::uint16_t resource_resolution_info = 0x03ED;

// Bounds-checked reads from a TIFF-structured block in either byte order.
class TiffBlock {
public:
    TiffBlock(std::span<const std::uint8_t> bytes, bool big_endian)
        : bytes_(bytes), big_endian_(big_endian) {}

    // Subtracts instead of adding so that a huge count cannot wrap: in 20 bytes, offset 16 with
    // count 8 fails because only 4 remain.
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Does no check of its own; the caller must have covered the range with has() or a minimum
    // size.
    std::uint16_t u16(std::size_t offset) const {
        const std::uint8_t* p = bytes_.data() + offset;
        return big_endian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                           : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::size_t offset) const {
        return big_endian_ ? std::uint32_t{u16(offset)} << 16 | u16(offset + 2)
                           : std::uint32_t{u16(offset + 2)} << 16 | u16(offset);
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool big_endian_;
};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

std::optional<Resolution> exif_resolution(std::span<const std::uint8_t> payload) {
    static constexpr std::uint8_t signature[] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes past the signature are the TIFF header, so the reads at 0, 2 and 4 below need no
    // further check.
    if (payload.size() < sizeof signature + 8 ||
        !std::equal(std::begin(signature), std::end(signature), payload.begin()))
        return std::nullopt;
    // Offsets inside the block count from the byte order mark, not from the start of the payload.
    const auto tiff = payload.subspan(sizeof signature);
    bool big_endian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return std::nullopt;
    const TiffBlock block(tiff, big_endian);
    if (block.u16(2) != 42)
        return std::nullopt;
    const std::uint32_t ifd = block.u32(4);
    if (!block.has(ifd, 2))
        return std::nullopt;
    const std::uint16_t entries = block.u16(ifd);
    // Covers the whole table of 12-byte entries at once, so the loop reads entry fields unchecked.
    if (!block.has(ifd + 2, std::uint64_t{entries} * 12))
        return std::nullopt;

    std::optional<double> x;
    std::optional<double> y;
    std::uint16_t unit = 2; // inches unless the directory says otherwise
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        const std::uint16_t tag = block.u16(entry);
        const std::uint16_t type = block.u16(entry + 2);
        const std::uint32_t count = block.u32(entry + 4);
        if ((tag == tag_x_resolution || tag == tag_y_resolution) && type == type_rational &&
            count >= 1) {
            // A rational takes 8 bytes and cannot fit the entry's 4-byte value field, which
            // therefore holds its offset.
            const std::uint32_t at = block.u32(entry + 8);
            // A bad value skips only this entry; an axis still unset after the loop gives nullopt.
            if (!block.has(at, 8))
                continue;
            const std::uint32_t numerator = block.u32(at);
            const std::uint32_t denominator = block.u32(at + 4);
            if (denominator == 0)
                continue;
            (tag == tag_x_resolution ? x : y) = double(numerator) / double(denominator);
        } else if (tag == tag_resolution_unit && type == type_short && count >= 1) {
            // A short sits in the first two bytes of the value field in either byte order.
            unit = block.u16(entry + 8);
        }
    }
    if (!x || !y || *x <= 0 || *y <= 0)
        return std::nullopt;
    switch (unit) {
    case 2:
        return Resolution{*x, *y};
    case 3:
        // Per centimetre to per inch: 118 becomes 299.72.
        return Resolution{*x * 2.54, *y * 2.54};
    default: // 1 = no absolute unit, or a value the standard does not know
        return std::nullopt;
    }
}

std::optional<Resolution> photoshop_resolution(std::span<const std::uint8_t> payload) {
    static constexpr char signature[] = "Photoshop 3.0"; // with its terminating zero
    if (payload.size() < sizeof signature ||
        std::memcmp(payload.data(), signature, sizeof signature) != 0)
        return std::nullopt;
    std::size_t pos = sizeof signature;
    // Resource blocks: "8BIM", id, even-padded Pascal name, size, even-padded data.
    while (pos + 12 <= payload.size()) {
        const std::uint8_t* block = payload.data() + pos;
        if (std::memcmp(block, "8BIM", 4) != 0)
            return std::nullopt;
        const std::uint16_t id = static_cast<std::uint16_t>(block[4] << 8 | block[5]);
        // The name is a length byte plus its characters, padded to an even total: an empty name
        // takes 2 bytes, one of 4 characters takes 6.
        std::size_t name_length = block[6] + 1U;
        name_length += name_length & 1U;
        const std::size_t size_at = pos + 6 + name_length;
        if (size_at + 4 > payload.size())
            return std::nullopt;
        const std::uint32_t size = be32(payload.data() + size_at);
        const std::size_t data_at = size_at + 4;
        // The check above guarantees data_at <= payload.size(), so the subtraction cannot wrap.
        if (size > payload.size() - data_at)
            return std::nullopt;
        if (id == resource_resolution_info && size >= 16) {
            const std::uint8_t* data = payload.data() + data_at;
            // Values are 16.16 fixed point: 0x012C0000 / 65536 is 300. The vertical one starts at
            // byte 8, after two 16-bit unit fields.
            const double x = be32(data) / 65536.0;
            const double y = be32(data + 8) / 65536.0;
            if (x <= 0 || y <= 0)
                return std::nullopt;
            return Resolution{x, y};
        }
        // Steps over the pad byte of odd-sized data, so a size of 5 advances by 6.
        pos = data_at + size + (size & 1U);
    }
    return std::nullopt;
}

} // namespace imaging
