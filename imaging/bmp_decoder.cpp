#include "imaging/bmp_decoder.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/pixel_layout.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace imaging {

namespace {

enum Compression : std::uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_jpeg = 4,
    bi_png = 5,
    bi_alphabitfields = 6,
};

constexpr std::size_t file_header_size = 14;
constexpr std::size_t core_header_size = 12;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void corrupt(const char* what) { throw ImageError(ImageErrc::corrupt, what); }

// One colour channel of a bit-field pixel: where it lies and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0; // largest value of the field; 0 when the channel is absent

    static Channel from_mask(std::uint32_t mask) {
        Channel c;
        if (mask == 0)
            return c;
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        const std::uint32_t field = mask >> c.shift;
        if ((field & (field + 1)) != 0)
            corrupt("a colour mask of the bitmap is not one run of bits");
        c.max = field;
        return c;
    }
    std::uint8_t value(std::uint32_t pixel) const {
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    int file_bpp = 0;
    std::uint32_t compression = bi_rgb;
    std::uint32_t bits_offset = 0;
    int out_bpp = 0;
    std::vector<PaletteEntry> palette; // padded to the output depth's size
    std::size_t palette_count = 0;     // entries the file really gives
    Channel red, green, blue, alpha;
    int dpi_x = 0;
    int dpi_y = 0;
};

// Bytes per row in the file: rows are padded to four bytes.
std::uint64_t file_stride(const BmpLayout& layout) {
    return ((std::uint64_t{layout.width} * static_cast<unsigned>(layout.file_bpp) + 31) / 32) * 4;
}

int dpi_from_ppm(std::uint32_t raw) {
    const auto ppm = static_cast<std::int32_t>(raw);
    return ppm > 0 ? round_dpi(ppm * 0.0254) : 0;
}

BmpLayout read_layout(ByteSource& source, const DecodeLimits& limits) {
    std::array<std::uint8_t, file_header_size + 124> head{};
    const std::ptrdiff_t got = source.read_at(0, head.data(), head.size());
    if (got < 0)
        throw ImageError(ImageErrc::unreadable, "the file could not be read");
    if (got < static_cast<std::ptrdiff_t>(file_header_size + 4) || head[0] != 'B' || head[1] != 'M')
        throw ImageError(ImageErrc::wrong_format, "the file is not a BMP file");

    BmpLayout layout;
    layout.bits_offset = le32(&head[10]);
    const std::uint32_t header_size = le32(&head[14]);
    const bool core = header_size == core_header_size;
    const bool windows = header_size == 40 || header_size == 52 || header_size == 56 ||
                         header_size == 108 || header_size == 124;
    // OS/2 2.x headers may stop after any of their fields, from 16 to 64 bytes.
    const bool os2v2 = !windows && header_size >= 16 && header_size <= 64 && header_size % 2 == 0;
    if (!core && !windows && !os2v2)
        corrupt("the bitmap header has an unknown size");
    if (got < static_cast<std::ptrdiff_t>(file_header_size + header_size))
        corrupt("the bitmap header is cut short");
    const std::uint8_t* h = &head[file_header_size];

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    if (core) {
        width = le16(h + 4);
        height = le16(h + 6);
        planes = le16(h + 8);
        layout.file_bpp = le16(h + 10);
    } else {
        width = static_cast<std::int32_t>(le32(h + 4));
        height = static_cast<std::int32_t>(le32(h + 8));
        planes = le16(h + 12);
        layout.file_bpp = le16(h + 14);
        if (header_size >= 20)
            layout.compression = le32(h + 16);
        if (header_size >= 32) {
            layout.dpi_x = dpi_from_ppm(le32(h + 24));
            layout.dpi_y = dpi_from_ppm(le32(h + 28));
        }
    }
    if (planes != 1)
        corrupt("the bitmap has a plane count other than 1");
    if (width <= 0)
        corrupt("the bitmap has no positive width");
    if (height < 0) {
        layout.top_down = true;
        height = -height;
    }
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);

    // OS/2 2.x numbers its compressions differently from 3 on (Huffman 1-D, RLE24).
    if (os2v2 && layout.compression >= bi_bitfields)
        throw ImageError(ImageErrc::unsupported, "OS/2 Huffman or RLE24 bitmaps are not supported");
    switch (layout.compression) {
    case bi_rgb:
        break;
    case bi_rle8:
        if (layout.file_bpp != 8)
            corrupt("RLE8 compression on a bitmap that is not 8-bit");
        break;
    case bi_rle4:
        if (layout.file_bpp != 4)
            corrupt("RLE4 compression on a bitmap that is not 4-bit");
        break;
    case bi_bitfields:
    case bi_alphabitfields:
        if (layout.file_bpp != 16 && layout.file_bpp != 32)
            corrupt("bit fields on a bitmap that is not 16 or 32-bit");
        break;
    case bi_jpeg:
    case bi_png:
        throw ImageError(ImageErrc::unsupported,
                         "bitmaps holding JPEG or PNG data are not supported");
    default:
        corrupt("the bitmap has an unknown compression");
    }
    if ((layout.compression == bi_rle8 || layout.compression == bi_rle4) && layout.top_down)
        corrupt("a compressed bitmap cannot run top-down");

    switch (layout.file_bpp) {
    case 1:
        layout.out_bpp = 1;
        break;
    case 2:
    case 4:
        layout.out_bpp = 4;
        break;
    case 8:
        layout.out_bpp = 8;
        break;
    case 16:
    case 24:
    case 32:
        layout.out_bpp = 24;
        break;
    default:
        corrupt("the bitmap has an invalid bit count");
    }

    const std::uint64_t after_header = file_header_size + header_size;
    if (layout.file_bpp <= 8) {
        const std::uint64_t max_entries = 1U << layout.file_bpp;
        const std::size_t entry_size = core ? 3 : 4;
        std::uint64_t count = max_entries;
        if (core) {
            // The 1.x header has no colour count: the palette fills the room before the bits.
            if (layout.bits_offset > after_header)
                count = std::min<std::uint64_t>(count, (layout.bits_offset - after_header) / 3);
        } else if (header_size >= 36 && le32(h + 32) != 0) {
            const std::uint64_t used = le32(h + 32);
            if (after_header + used * entry_size > source.size())
                corrupt("the bitmap's palette runs past the end of the file");
            count = std::min(count, used);
        }
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(count * entry_size));
        if (!source.read_exact(after_header, raw.data(), raw.size()))
            corrupt("the bitmap's palette is cut short");
        if (count == 0)
            corrupt("the bitmap has no palette");
        layout.palette_count = static_cast<std::size_t>(count);
        layout.palette.assign(std::size_t{1} << layout.out_bpp, PaletteEntry{});
        for (std::size_t i = 0; i < count; ++i)
            layout.palette[i] = {raw[i * entry_size + 2], raw[i * entry_size + 1],
                                 raw[i * entry_size]};
    } else if (layout.compression == bi_bitfields || layout.compression == bi_alphabitfields) {
        std::array<std::uint8_t, 16> masks{};
        const bool in_header = header_size >= 52;
        const std::size_t wanted = layout.compression == bi_alphabitfields ? 16 : 12;
        if (in_header) {
            std::memcpy(masks.data(), h + 40, header_size >= 56 ? 16 : 12);
        } else if (!source.read_exact(after_header, masks.data(), wanted)) {
            corrupt("the bitmap's colour masks are cut short");
        }
        layout.red = Channel::from_mask(le32(&masks[0]));
        layout.green = Channel::from_mask(le32(&masks[4]));
        layout.blue = Channel::from_mask(le32(&masks[8]));
        if (layout.compression == bi_alphabitfields || header_size >= 56)
            layout.alpha = Channel::from_mask(le32(&masks[12]));
    } else if (layout.file_bpp == 16) {
        layout.red = Channel::from_mask(0x7C00);
        layout.green = Channel::from_mask(0x03E0);
        layout.blue = Channel::from_mask(0x001F);
    } else if (layout.file_bpp == 32) {
        layout.red = Channel::from_mask(0x00FF0000);
        layout.green = Channel::from_mask(0x0000FF00);
        layout.blue = Channel::from_mask(0x000000FF);
    }

    check_image_size(limits, layout.width, layout.height, layout.out_bpp,
                     layout.alpha.max != 0 ? 1 : 0);
    // A header that claims more rows than the file holds fails before anything is allocated.
    if (layout.compression != bi_rle4 && layout.compression != bi_rle8 &&
        std::uint64_t{layout.bits_offset} + file_stride(layout) * layout.height > source.size())
        corrupt("the bitmap's pixel data is cut short");
    return layout;
}

ImageInfo info_of(const BmpLayout& layout) {
    ImageInfo info;
    info.type = image_type_bmp;
    info.width = layout.width;
    info.height = layout.height;
    info.bits_per_pixel = layout.out_bpp;
    info.dpi_x = layout.dpi_x;
    info.dpi_y = layout.dpi_y;
    info.frames = 1;
    return info;
}

class IndexWriter {
public:
    IndexWriter(Bitmap& bitmap, std::size_t palette_count)
        : bitmap_(bitmap), palette_count_(palette_count) {}
    void put(std::uint8_t* row, std::uint32_t x, unsigned index) const {
        if (index >= palette_count_)
            corrupt("a pixel of the bitmap points past its palette");
        put_index(row, x, bitmap_.bits_per_pixel, index);
    }

private:
    Bitmap& bitmap_;
    std::size_t palette_count_;
};

void decode_uncompressed(ByteSource& source, const BmpLayout& layout, Bitmap& bitmap) {
    const std::uint64_t stride = file_stride(layout);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
    const IndexWriter writer(bitmap, layout.palette_count);
    const bool has_alpha = !bitmap.alpha.empty();
    for (std::uint32_t file_row = 0; file_row < layout.height; ++file_row) {
        if (!source.read_exact(layout.bits_offset + stride * file_row, line.data(), line.size()))
            corrupt("the bitmap's pixel data could not be read");
        const std::uint32_t y = layout.top_down ? file_row : layout.height - 1 - file_row;
        std::uint8_t* out = bitmap.row(static_cast<int>(y));
        const std::uint8_t* in = line.data();
        switch (layout.file_bpp) {
        case 1:
        case 4:
        case 8:
            if (layout.file_bpp == layout.out_bpp &&
                layout.palette_count == (1U << layout.file_bpp)) {
                std::memcpy(out, in, bitmap.stride); // every index is valid
                break;
            }
            [[fallthrough]];
        case 2:
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                const std::uint64_t bit = std::uint64_t{x} * layout.file_bpp;
                const unsigned shift = 8 - layout.file_bpp - static_cast<unsigned>(bit & 7);
                const unsigned index = (in[bit >> 3] >> shift) & ((1U << layout.file_bpp) - 1);
                writer.put(out, x, index);
            }
            break;
        case 24:
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
            break;
        default: { // 16 or 32 bits through the channel masks
            const std::size_t pixel_bytes = static_cast<std::size_t>(layout.file_bpp / 8);
            std::uint8_t* alpha =
                has_alpha ? &bitmap.alpha[std::size_t{y} * layout.width] : nullptr;
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                const std::uint8_t* p = in + pixel_bytes * x;
                const std::uint32_t pixel = pixel_bytes == 2 ? le16(p) : le32(p);
                std::uint8_t r = layout.red.value(pixel);
                std::uint8_t g = layout.green.value(pixel);
                std::uint8_t b = layout.blue.value(pixel);
                if (alpha) {
                    const std::uint8_t a = layout.alpha.value(pixel);
                    alpha[x] = a;
                    r = over_white(r, a);
                    g = over_white(g, a);
                    b = over_white(b, a);
                }
                out[3 * x] = r;
                out[3 * x + 1] = g;
                out[3 * x + 2] = b;
            }
            break;
        }
        }
    }
}

// RLE4 and RLE8: runs and literal groups, bottom-up, with end-of-line, end-of-bitmap and
// delta escapes. Pixels that the data skips keep index 0. A run that passes the row's end, a
// delta that leaves the image or data that ends before the end-of-bitmap code fail the load.
void decode_rle(ByteSource& source, const BmpLayout& layout, const DecodeLimits& limits,
                Bitmap& bitmap) {
    const std::vector<std::uint8_t> data =
        source.read_rest(layout.bits_offset, limits.max_file_bytes);
    const IndexWriter writer(bitmap, layout.palette_count);
    const bool rle4 = layout.compression == bi_rle4;
    std::size_t pos = 0;
    std::uint32_t x = 0;
    std::uint32_t line = 0; // counted from the bottom
    auto next = [&]() -> unsigned {
        if (pos >= data.size())
            corrupt("the bitmap's compressed data ends early");
        return data[pos++];
    };
    auto row = [&]() { return bitmap.row(static_cast<int>(layout.height - 1 - line)); };
    while (line < layout.height) {
        const unsigned count = next();
        const unsigned value = next();
        if (count > 0) {
            if (x + count > layout.width)
                corrupt("a run of the bitmap's compressed data passes the end of its row");
            std::uint8_t* out = row();
            for (unsigned i = 0; i < count; ++i, ++x)
                writer.put(out, x, rle4 ? ((i & 1) ? value & 15U : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++line;
            break;
        case 1: // end of bitmap
            return;
        case 2: { // delta
            const unsigned dx = next();
            const unsigned dy = next();
            if (x + dx > layout.width || line + dy > layout.height)
                corrupt("a skip in the bitmap's compressed data leaves the image");
            x += dx;
            line += dy;
            break;
        }
        default: { // a literal group of `value` pixels, padded to a 16-bit boundary
            if (x + value > layout.width)
                corrupt("a group of the bitmap's compressed data passes the end of its row");
            const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (pos + bytes > data.size())
                corrupt("the bitmap's compressed data ends early");
            std::uint8_t* out = row();
            for (unsigned i = 0; i < value; ++i, ++x) {
                const unsigned b = data[pos + (rle4 ? i / 2 : i)];
                writer.put(out, x, rle4 ? ((i & 1) ? b & 15U : b >> 4) : b);
            }
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
}

} // namespace

ImageInfo probe_bmp(ByteSource& source, const DecodeLimits& limits) {
    return info_of(read_layout(source, limits));
}

DecodedImage decode_bmp(ByteSource& source, const DecodeLimits& limits) {
    BmpLayout layout = read_layout(source, limits);
    DecodedImage image;
    image.info = info_of(layout);
    Bitmap& bitmap = image.bitmap;
    allocate_bitmap(bitmap, layout.width, layout.height, layout.out_bpp, layout.alpha.max != 0);
    if (layout.compression == bi_rle4 || layout.compression == bi_rle8)
        decode_rle(source, layout, limits, bitmap);
    else
        decode_uncompressed(source, layout, bitmap);
    bitmap.palette = std::move(layout.palette);
    return image;
}

} // namespace imaging
