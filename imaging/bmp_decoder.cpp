/*
 * Decodes BMP files and bare in-memory bitmaps into a Bitmap, or reports just their ImageInfo.
 * Probing and decoding both start at read_layout, which checks the header, palette, masks and
 * sizes and fills a BmpLayout; decode then allocates the bitmap from it and goes on to
 * decode_uncompressed or decode_rle. A bitmap that wraps a JPEG or PNG stream leaves this path
 * early, and a WindowSource shows the inner stream to that format's decoder. A bitmap without a
 * file header takes the same path behind a DibSource, which makes one up. Malformed input is
 * reported by throwing ImageError.
 */
#include "imaging/bmp_decoder.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "imaging/pixel_layout.hpp"
#include "imaging/png_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace imaging {

namespace {

enum Compression : std::uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_jpeg = dib_jpeg,
    bi_png = dib_png,
    bi_alphabitfields = 6,
};

constexpr std::size_t file_header_size = 14;
constexpr std::size_t core_header_size = 12;

// Put together byte by byte, so `p` needs no alignment and the byte order of the host does not
// matter.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Being noreturn, it lets code after a failed check rely on that check, as read_layout does when
// it uses `fields` after testing it.
[[noreturn]] void corrupt(const char* what) { throw ImageError(ImageErrc::corrupt, what); }

// A bitmap without its file header read as a BMP file: the 14 bytes of the file header are
// made up, the header with its colour table and the pixels are the caller's.
class DibSource final : public ByteSource {
public:
    DibSource(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits)
        : info_(info), bits_(bits) {
        // The pixel offset is where `bits` begins: a 40-byte header without a palette gives 14 +
        // 40 = 54. read_layout also measures the room for a palette from it, so `info` has to end
        // where the table ends.
        const std::uint64_t offset = file_header_size + info.size();
        const std::uint64_t total = offset + bits.size();
        head_[0] = 'B';
        head_[1] = 'M';
        for (int i = 0; i < 4; ++i) {
            // Both numbers are stored low byte first; one that does not fit 32 bits is clamped to
            // the largest value instead of wrapping to a small one.
            head_[2 + i] =
                static_cast<std::uint8_t>(std::min<std::uint64_t>(total, 0xFFFFFFFF) >> (8 * i));
            head_[10 + i] =
                static_cast<std::uint8_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFF) >> (8 * i));
        }
    }
    std::uint64_t size() const noexcept override {
        return file_header_size + info_.size() + bits_.size();
    }
    // Walks the three parts in file order and copies from each the stretch that the request
    // covers, so one read may run from the header into the palette and the pixels. Returns the
    // bytes copied: fewer than `count` near the end, 0 past it.
    std::ptrdiff_t read_at(std::uint64_t offset, void* out, std::size_t count) noexcept override {
        auto* dst = static_cast<std::uint8_t*>(out);
        std::size_t done = 0;
        const std::span<const std::uint8_t> parts[] = {head_, info_, bits_};
        std::uint64_t start = 0;
        for (const auto& part : parts) {
            const std::uint64_t end = start + part.size();
            if (done < count && offset + done < end && offset + done >= start) {
                const std::uint64_t at = offset + done - start;
                // Bounded by what is still wanted and by what the part has left. Reading 10 bytes
                // at offset 10 takes 14 - 10 = 4 from the file header, then 6 from the start of
                // `info_`.
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(count - done, end - at - start));
                std::memcpy(dst + done, part.data() + at, n);
                done += n;
            }
            start = end;
        }
        return static_cast<std::ptrdiff_t>(done);
    }

private:
    std::array<std::uint8_t, file_header_size> head_{};
    // Views of the caller's memory, not copies: both must outlive this source.
    std::span<const std::uint8_t> info_;
    std::span<const std::uint8_t> bits_;
};

// Bytes [offset, offset + length) of another source: the JPEG or PNG stream inside a bitmap.
class WindowSource final : public ByteSource {
public:
    // The window is not checked against the source here; embedded_stream picks a length that stays
    // inside it.
    WindowSource(ByteSource& source, std::uint64_t offset, std::uint64_t length)
        : source_(source), offset_(offset), length_(length) {}
    std::uint64_t size() const noexcept override { return length_; }
    std::ptrdiff_t read_at(std::uint64_t offset, void* out, std::size_t count) noexcept override {
        // Has to come first, or `length_ - offset` below would wrap to a huge count.
        if (offset >= length_)
            return 0;
        return source_.read_at(
            offset_ + offset, out,
            static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - offset)));
    }

private:
    // Held by reference, so the outer source must outlive the window.
    ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t length_;
};

// One colour channel of a bit-field pixel: where it lies and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0; // largest value of the field; 0 when the channel is absent

    // Splits a mask into its position and its largest value: 0x03E0 gives shift 5 and max 31.
    // `field & (field + 1)` is zero just for an unbroken run of ones; a forgiving read accepts a
    // mask with gaps and scales by the whole field.
    static Channel from_mask(std::uint32_t mask, bool forgiving) {
        Channel c;
        // An absent channel returns before the shift: countr_zero(0) is 32, and shifting a 32-bit
        // value by that much is undefined.
        if (mask == 0)
            return c;
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        const std::uint32_t field = mask >> c.shift;
        if ((field & (field + 1)) != 0 && !forgiving)
            corrupt("a colour mask of the bitmap is not one run of bits");
        c.max = field;
        return c;
    }
    std::uint8_t value(std::uint32_t pixel) const {
        if (max == 0)
            return 0;
        // Scales to 0..255 with rounding: 16 in a 5-bit field gives (16 * 255 + 15) / 31 = 132,
        // and 31 gives 255. The product needs 64 bits, since a mask may be up to 32 bits wide.
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// What read_layout learned, handed to the later steps. For an embedded JPEG or PNG, width, height,
// output depth, palette and channels keep their defaults, because read_layout returns before it
// fills them.
struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    int file_bpp = 0;
    std::uint32_t compression = bi_rgb;
    std::uint32_t bits_offset = 0;
    std::uint32_t image_size = 0; // the header's byte count of the pixel data; 0 when not given
    int out_bpp = 0;
    std::vector<PaletteEntry> palette; // padded to the output depth's size
    std::size_t palette_count = 0;     // entries the file really gives
    Channel red, green, blue, alpha;
    // True when the colours are to be blended onto white by their opacity; AlphaUse::straight
    // clears it and the colours stay as stored.
    bool alpha_composited = true;
    double dpi_x = 0;
    double dpi_y = 0;

    bool rle() const { return compression == bi_rle4 || compression == bi_rle8; }
    bool embedded() const { return compression == bi_jpeg || compression == bi_png; }
};

// Bytes per row in the file: rows are padded to four bytes.
std::uint64_t file_stride(const BmpLayout& layout) {
    // Bits are rounded up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes. The sum is done in 64 bits because the width alone may take up
    // 31.
    return ((std::uint64_t{layout.width} * static_cast<unsigned>(layout.file_bpp) + 31) / 32) * 4;
}

// Turns pixels per metre into dots per inch: 2835 * 0.0254 is about 72. The field is read as
// signed, and zero or a negative value yields 0, which embedded_info takes as not given.
double dpi_from_ppm(std::uint32_t raw) {
    const auto ppm = static_cast<std::int32_t>(raw);
    return ppm > 0 ? usable_dpi(ppm * 0.0254) : 0;
}

// A header size one of the BMP header forms has.
bool known_header_size(std::uint32_t size) {
    const bool windows = size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
    // OS/2 2.x headers may stop after any of their fields, from 16 to 64 bytes.
    return size == core_header_size || windows || (size >= 16 && size <= 64 && size % 2 == 0);
}

// The fields every header form has, from a header of `available` bytes; nullopt when its
// size is unknown or more than is available.
struct HeaderFields {
    std::uint32_t size = 0;
    bool core = false;
    bool os2v2 = false;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows run top-down
    std::uint16_t planes = 0;
    int bpp = 0;
    std::uint32_t compression = bi_rgb;
};

// Serves whole files and bare headers alike, so it checks lengths only and leaves the judging of
// values, such as a negative width, to its callers.
std::optional<HeaderFields> header_fields(const std::uint8_t* h, std::size_t available) {
    if (available < 4)
        return std::nullopt;
    HeaderFields f;
    f.size = le32(h);
    // Tested before any further field is read. The smallest known size is 12, which covers the
    // fields of the core form.
    if (!known_header_size(f.size) || available < f.size)
        return std::nullopt;
    f.core = f.size == core_header_size;
    // The 12-byte form has 16-bit unsigned dimensions at offsets of its own. Its height therefore
    // cannot be negative, and its compression stays bi_rgb.
    if (f.core) {
        f.width = le16(h + 4);
        f.height = le16(h + 6);
        f.planes = le16(h + 8);
        f.bpp = le16(h + 10);
        return f;
    }
    // 40, 52 and 56 also fit the even range from 16 to 64 but count as Windows headers; the other
    // sizes in it, such as 16 or 64, are taken as OS/2 2.x.
    f.os2v2 = f.size != 40 && f.size != 52 && f.size != 56 && f.size != 108 && f.size != 124;
    // Read as signed 32 bits and then widened to 64, so that a caller can negate even the lowest
    // height without overflow.
    f.width = static_cast<std::int32_t>(le32(h + 4));
    f.height = static_cast<std::int32_t>(le32(h + 8));
    f.planes = le16(h + 12);
    f.bpp = le16(h + 14);
    // Headers of 16 or 18 bytes end before this field and keep bi_rgb.
    if (f.size >= 20)
        f.compression = le32(h + 16);
    return f;
}

BmpLayout read_layout(ByteSource& source, const DecodeLimits& limits, const DibOptions& options) {
    // Room for the file header and the largest known bitmap header, 138 bytes in all. A small file
    // may fill less of it, so the length read is checked as well.
    std::array<std::uint8_t, file_header_size + 124> head{};
    const std::ptrdiff_t got = source.read_at(0, head.data(), head.size());
    if (got < 0)
        throw ImageError(ImageErrc::unreadable, "the file could not be read");
    // The signature and the header's 4-byte size are the least needed to go on. Less than that
    // counts as another format, not as a damaged BMP.
    if (got < static_cast<std::ptrdiff_t>(file_header_size + 4) || head[0] != 'B' || head[1] != 'M')
        throw ImageError(ImageErrc::wrong_format, "the file is not a BMP file");

    BmpLayout layout;
    layout.bits_offset = le32(&head[10]);
    const std::uint8_t* h = &head[file_header_size];
    const std::uint32_t header_size = le32(h);
    if (!known_header_size(header_size))
        corrupt("the bitmap header has an unknown size");
    // The header may use only the bytes really read; one that claims 124 bytes in a 60-byte file
    // comes back as nullopt.
    const auto fields = header_fields(h, static_cast<std::size_t>(got) - file_header_size);
    if (!fields)
        corrupt("the bitmap header is cut short");
    const bool core = fields->core;

    std::int64_t width = fields->width;
    std::int64_t height = fields->height;
    layout.file_bpp = fields->bpp;
    layout.compression = fields->compression;
    // Optional fields are read only when the header is long enough to hold them, since an OS/2 2.x
    // header may stop before any of these.
    if (!core && header_size >= 24)
        layout.image_size = le32(h + 20);
    if (!core && header_size >= 32) {
        layout.dpi_x = dpi_from_ppm(le32(h + 24));
        layout.dpi_y = dpi_from_ppm(le32(h + 28));
    }
    if (fields->planes != 1 && !options.forgiving)
        corrupt("the bitmap has a plane count other than 1");
    // OS/2 2.x numbers its compressions differently from 3 on (Huffman 1-D, RLE24).
    if (fields->os2v2 && layout.compression >= bi_bitfields)
        throw ImageError(ImageErrc::unsupported, "OS/2 Huffman or RLE24 bitmaps are not supported");
    if (layout.embedded())
        return layout; // the stream inside says the rest
    if (width <= 0)
        corrupt("the bitmap has no positive width");
    // A negative height marks rows stored top to bottom. From here on the height is its absolute
    // value and the direction lives in `top_down`.
    if (height < 0) {
        layout.top_down = true;
        height = -height;
    }
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);

    // Compression and bit count have to agree, because the decoders rely on it: decode_rle takes
    // 4-bit or 8-bit indices from the compression alone, and masks are applied only to 16-bit and
    // 32-bit pixels.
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
    default:
        corrupt("the bitmap has an unknown compression");
    }
    // decode_rle counts its rows from the bottom and does not look at `top_down`.
    if (layout.rle() && layout.top_down)
        corrupt("a compressed bitmap cannot run top-down");

    // Bitmap has no 2-bit form, so 2-bit pixels are widened to 4 bits; 16-bit and 32-bit pixels
    // become 24-bit RGB.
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
        // An entry is a 2-byte index into the logical palette, a 3-byte colour in the core form,
        // or a 4-byte colour whose last byte is not used.
        const std::size_t entry_size = options.palette_indices ? 2 : (core ? 3 : 4);
        std::uint64_t count = max_entries;
        // With the pixels at offset 74 and the header ending at 14 + 12 = 26, the room is 48
        // bytes, or 16 entries of 3 bytes.
        if (core) {
            // The 1.x header has no colour count: the palette fills the room before the bits.
            if (layout.bits_offset > after_header)
                count = std::min<std::uint64_t>(count,
                                                (layout.bits_offset - after_header) / entry_size);
        } else if (header_size >= 36 && le32(h + 32) != 0) {
            // A strict read fails when the claimed table does not fit the file. Otherwise the
            // count is cut to what the depth can address: 300 entries at 8 bits become 256.
            const std::uint64_t used = le32(h + 32);
            if (after_header + used * entry_size > source.size() && !options.forgiving)
                corrupt("the bitmap's palette runs past the end of the file");
            count = std::min(count, used);
        }
        // The inner min keeps the subtraction from wrapping when the pixel offset lies inside the
        // header; the room is then 0 entries.
        if (options.forgiving) // a table cut short keeps the entries that are there
            count = std::min<std::uint64_t>(
                count,
                (layout.bits_offset - std::min<std::uint64_t>(layout.bits_offset, after_header)) /
                    entry_size);
        // `count` is at most 256 by now, so this is at most 1024 bytes whatever the header claims.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(count * entry_size));
        if (!source.read_exact(after_header, raw.data(), raw.size()))
            corrupt("the bitmap's palette is cut short");
        // A forgiving read goes on without a table, and every palette entry is then black.
        if (count == 0 && !options.forgiving)
            corrupt("the bitmap has no palette");
        layout.palette_count = static_cast<std::size_t>(count);
        // Sized for the output depth, with black after the file's own entries: the four colours of
        // a 2-bit image sit at the start of a table of 16.
        layout.palette.assign(std::size_t{1} << layout.out_bpp, PaletteEntry{});
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = &raw[i * entry_size];
            // An index past the logical palette turns into a grey made from its low byte: 300
            // gives grey 44.
            if (options.palette_indices) {
                const std::uint16_t index = le16(e);
                const auto grey = static_cast<std::uint8_t>(index);
                layout.palette[i] = index < options.logical_palette.size()
                                        ? options.logical_palette[index]
                                        : PaletteEntry{grey, grey, grey};
            } else {
                // Colours are stored blue, green, red.
                layout.palette[i] = {e[2], e[1], e[0]};
            }
        }
    } else if (layout.compression == bi_bitfields || layout.compression == bi_alphabitfields) {
        std::array<std::uint8_t, 16> masks{};
        // Headers of 52 bytes and more hold the masks at byte 40; after a shorter header they
        // follow as separate data. A 52-byte header has no fourth mask, so that one stays zero and
        // the alpha channel counts as absent.
        const bool in_header = header_size >= 52;
        const std::size_t wanted = layout.compression == bi_alphabitfields ? 16 : 12;
        if (in_header) {
            std::memcpy(masks.data(), h + 40, header_size >= 56 ? 16 : 12);
        } else if (!source.read_exact(after_header, masks.data(), wanted)) {
            corrupt("the bitmap's colour masks are cut short");
        }
        layout.red = Channel::from_mask(le32(&masks[0]), options.forgiving);
        layout.green = Channel::from_mask(le32(&masks[4]), options.forgiving);
        layout.blue = Channel::from_mask(le32(&masks[8]), options.forgiving);
        if (layout.compression == bi_alphabitfields || header_size >= 56)
            layout.alpha = Channel::from_mask(le32(&masks[12]), options.forgiving);
    } else if (layout.file_bpp == 16) {
        // Without masks, 16-bit pixels are three 5-bit fields with the top bit unused.
        layout.red = Channel::from_mask(0x7C00, false);
        layout.green = Channel::from_mask(0x03E0, false);
        layout.blue = Channel::from_mask(0x001F, false);
    } else if (layout.file_bpp == 32) {
        // These masks leave the top byte free, which is what AlphaUse::straight below picks up as
        // opacity.
        layout.red = Channel::from_mask(0x00FF0000, false);
        layout.green = Channel::from_mask(0x0000FF00, false);
        layout.blue = Channel::from_mask(0x000000FF, false);
    }
    // Comes after the masks are read, because `straight` derives its channel from the bits they
    // leave. Clearing the channel for `ignore` also keeps a masked bitmap from getting an alpha
    // plane.
    switch (options.alpha) {
    case AlphaUse::ignore:
        layout.alpha = {};
        break;
    case AlphaUse::straight:
        layout.alpha_composited = false;
        // Without an alpha mask, the bits the colours leave free hold the opacity.
        if (layout.file_bpp == 32 && layout.alpha.max == 0)
            layout.alpha =
                Channel::from_mask(~(layout.red.mask | layout.green.mask | layout.blue.mask), true);
        break;
    case AlphaUse::composite:
        break;
    }

    // The same condition as in decode; the two must stay in step, or the size check would no
    // longer count the alpha plane that decode allocates. For the same reason `rgb` is counted at
    // 24 bits, the depth after expansion.
    const bool with_alpha = layout.alpha.max != 0 || (layout.rle() && options.skipped_transparent);
    check_image_size(limits, layout.width, layout.height, options.rgb ? 24 : layout.out_bpp,
                     with_alpha ? 1 : 0);
    // A header that claims more rows than the file holds fails before anything is allocated.
    // A forgiving read takes a last row without its padding.
    if (!layout.rle()) {
        // The size of uncompressed data follows from the header. That of RLE data does not, so
        // decode_rle checks its bounds as it goes.
        const std::uint64_t stride = file_stride(layout);
        // For 10 pixels of 24 bits a forgiving read accepts a last row of 30 bytes, where a strict
        // one wants all 32.
        const std::uint64_t last_row =
            options.forgiving ? (std::uint64_t{layout.width} * layout.file_bpp + 7) / 8 : stride;
        if (std::uint64_t{layout.bits_offset} + stride * (layout.height - 1) + last_row >
            source.size())
            corrupt("the bitmap's pixel data is cut short");
    }
    return layout;
}

// The depth reported is that of the decoded bitmap, not of the file: a 2-bit file reports 4 and a
// 16-bit file 24.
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

// Checks each palette index before storing it at the bitmap's depth. Both pixel decoders write
// through it, so a stray index meets the same rule in either.
class IndexWriter {
public:
    IndexWriter(Bitmap& bitmap, std::size_t palette_count, bool forgiving)
        : bitmap_(bitmap), palette_count_(palette_count), forgiving_(forgiving) {}
    // A forgiven index past the entries the file gives lands on the palette's black padding.
    void put(std::uint8_t* row, std::uint32_t x, unsigned index) const {
        if (index >= palette_count_ && !forgiving_)
            corrupt("a pixel of the bitmap points past its palette");
        put_index(row, x, bitmap_.bits_per_pixel, index);
    }

private:
    Bitmap& bitmap_;
    std::size_t palette_count_;
    bool forgiving_;
};

// Reads one padded row at a time into `line` and converts it into the output row it belongs to, so
// the file's pixels are never held as a whole.
void decode_uncompressed(ByteSource& source, const BmpLayout& layout, const DibOptions& options,
                         Bitmap& bitmap) {
    const std::uint64_t stride = file_stride(layout);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
    const IndexWriter writer(bitmap, layout.palette_count, options.forgiving);
    const bool has_alpha = !bitmap.alpha.empty();
    for (std::uint32_t file_row = 0; file_row < layout.height; ++file_row) {
        const std::uint64_t at = layout.bits_offset + stride * file_row;
        const std::ptrdiff_t got = source.read_at(at, line.data(), line.size());
        if (got != static_cast<std::ptrdiff_t>(line.size())) {
            // Only a forgiving read gets here, with a last row short of its padding.
            if (got < 0 || !options.forgiving)
                corrupt("the bitmap's pixel data could not be read");
            // `line` still holds the previous row, whose bytes would otherwise show up in the part
            // that was not read.
            std::fill(line.begin() + got, line.end(), std::uint8_t{0});
        }
        // Rows are stored bottom-up unless `top_down` is set: in an image 5 rows high, file row 0
        // lands on y = 4.
        const std::uint32_t y = layout.top_down ? file_row : layout.height - 1 - file_row;
        std::uint8_t* out = bitmap.row(static_cast<int>(y));
        const std::uint8_t* in = line.data();
        switch (layout.file_bpp) {
        case 1:
        case 4:
        case 8:
            // With equal depths and a full palette the packed row can be copied as it is. A
            // shorter palette falls through to the loop that checks each index.
            if (layout.file_bpp == layout.out_bpp &&
                layout.palette_count == (1U << layout.file_bpp)) {
                std::memcpy(out, in, bitmap.stride); // every index is valid
                break;
            }
            [[fallthrough]];
        case 2:
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, so the low nibble.
                const std::uint64_t bit = std::uint64_t{x} * layout.file_bpp;
                const unsigned shift = 8 - layout.file_bpp - static_cast<unsigned>(bit & 7);
                const unsigned index = (in[bit >> 3] >> shift) & ((1U << layout.file_bpp) - 1);
                writer.put(out, x, index);
            }
            break;
        case 24:
            // Swaps the file's blue, green, red into the red, green, blue order of Bitmap.
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
            break;
        default: { // 16 or 32 bits through the channel masks
            const std::size_t pixel_bytes = static_cast<std::size_t>(layout.file_bpp / 8);
            // The alpha plane has `width` bytes per row without padding, so it is not indexed by
            // the bitmap's stride.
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
                    // The opacity is kept in both modes; only the colours differ, blended onto
                    // white for `composite` and left alone for `straight`.
                    alpha[x] = a;
                    if (layout.alpha_composited) {
                        r = over_white(r, a);
                        g = over_white(g, a);
                        b = over_white(b, a);
                    }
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
// delta escapes. Pixels that the data skips keep index 0, or are transparent. A run that
// passes the row's end, a delta that leaves the image or data that ends before the
// end-of-bitmap code fail the load, unless the read is forgiving: then runs are cut at the
// row's end, skips go where they lead, and the end of the data ends the picture.
void decode_rle(ByteSource& source, const BmpLayout& layout, const DecodeLimits& limits,
                const DibOptions& options, Bitmap& bitmap) {
    // The packed length is not known ahead, so everything from the pixel offset on is read; the
    // header's byte count plays no part here.
    const std::vector<std::uint8_t> data =
        source.read_rest(layout.bits_offset, limits.max_file_bytes);
    const IndexWriter writer(bitmap, layout.palette_count, options.forgiving);
    const bool rle4 = layout.compression == bi_rle4;
    const bool forgiving = options.forgiving;
    const bool mark = options.skipped_transparent;
    // The whole image starts out transparent, and `put` raises each pixel it writes to 255, so
    // what is left at 0 is what the data skipped.
    if (mark)
        std::fill(bitmap.alpha.begin(), bitmap.alpha.end(), std::uint8_t{0});
    std::size_t pos = 0;
    // 64 bits wide, because a forgiving read lets runs and skips move these past the image's
    // edges.
    std::uint64_t x = 0;
    std::uint64_t line = 0; // counted from the bottom
    // Writes one pixel and moves on. Outside the image it writes nothing but still advances, so
    // the position stays true.
    auto put = [&](unsigned index) {
        if (x < layout.width && line < layout.height) {
            const std::uint64_t y = layout.height - 1 - line;
            writer.put(bitmap.row(static_cast<int>(y)), static_cast<std::uint32_t>(x), index);
            if (mark)
                bitmap.alpha[y * layout.width + x] = 255;
        }
        ++x;
    };
    // Ends as soon as every row has been closed, so an end-of-bitmap code after the last end of
    // line is not required.
    while (line < layout.height) {
        if (pos + 2 > data.size()) {
            if (forgiving)
                return;
            corrupt("the bitmap's compressed data ends early");
        }
        const unsigned count = data[pos];
        const unsigned value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            if (x + count > layout.width && !forgiving)
                corrupt("a run of the bitmap's compressed data passes the end of its row");
            // Runs past the end of the row are cut; the width bounds the work per pair.
            const unsigned n = static_cast<unsigned>(
                std::min<std::uint64_t>(count, x < layout.width ? layout.width - x : 0));
            // An RLE4 run alternates the two nibbles, high one first: count 5 with value 0x3A
            // gives 3, A, 3, A, 3.
            for (unsigned i = 0; i < n; ++i)
                put(rle4 ? ((i & 1) ? value & 15U : value >> 4) : value);
            // Adds the pixels that were cut, so x ends up where the full run would have left it.
            x += count - n;
            continue;
        }
        // A zero count makes the second byte an escape: 0, 1 and 2 are codes, and from 3 up it is
        // the length of a literal group.
        switch (value) {
        case 0: // end of line
            x = 0;
            ++line;
            break;
        case 1: // end of bitmap
            return;
        case 2: { // delta
            if (pos + 2 > data.size()) {
                if (forgiving)
                    return;
                corrupt("the bitmap's compressed data ends early");
            }
            const unsigned dx = data[pos];
            const unsigned dy = data[pos + 1];
            pos += 2;
            // Landing exactly on the width or the height is allowed, as nothing is written until
            // the next pixel.
            if ((x + dx > layout.width || line + dy > layout.height) && !forgiving)
                corrupt("a skip in the bitmap's compressed data leaves the image");
            // Unlike an end of line, a skip upwards keeps the column.
            x += dx;
            line += dy;
            break;
        }
        default: { // a literal group of `value` pixels, padded to a 16-bit boundary
            if (x + value > layout.width && !forgiving)
                corrupt("a group of the bitmap's compressed data passes the end of its row");
            // RLE4 packs two pixels into a byte, so 5 pixels take 3 bytes; with the padding added
            // below, the next pair starts 4 bytes on.
            const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (pos + bytes > data.size()) {
                if (forgiving)
                    return;
                corrupt("the bitmap's compressed data ends early");
            }
            for (unsigned i = 0; i < value && x < layout.width; ++i) {
                const unsigned b = data[pos + (rle4 ? i / 2 : i)];
                put(rle4 ? ((i & 1) ? b & 15U : b >> 4) : b);
            }
            // Moves past the whole group even when the loop stopped at the row's end; otherwise
            // leftover literals would be read as run pairs.
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
}

// The JPEG or PNG stream inside a bitmap: the header's byte count when it gives one that
// fits, else everything from the pixel offset on.
WindowSource embedded_stream(ByteSource& source, const BmpLayout& layout) {
    const std::uint64_t total = source.size();
    // Also keeps the subtraction below from wrapping.
    if (layout.bits_offset >= total)
        corrupt("the bitmap's pixel data is missing");
    std::uint64_t length = total - layout.bits_offset;
    // A count of 0, or one larger than what is left of the source, is passed over in favour of
    // everything that remains.
    if (layout.image_size != 0 && layout.image_size < length)
        length = layout.image_size;
    return WindowSource(source, layout.bits_offset, length);
}

// Header values of a bitmap holding a JPEG or PNG: the stream's, with the bitmap's own
// resolution where it gives one.
ImageInfo embedded_info(const BmpLayout& layout, const ImageInfo& inner) {
    ImageInfo info = inner;
    info.type = image_type_bmp;
    info.frames = 1;
    info.frame = 0;
    // Taken only as a pair: when the bitmap gives just one axis, both values stay those of the
    // stream.
    if (layout.dpi_x > 0 && layout.dpi_y > 0) {
        info.dpi_x = layout.dpi_x;
        info.dpi_y = layout.dpi_y;
    }
    return info;
}

// The inner decoder supplies the pixels and only the info is rewritten for the BMP. Of the
// options, the alpha choice alone is passed on, and just to the PNG decoder; the caller applies
// `rgb`.
DecodedImage decode_embedded(ByteSource& source, const BmpLayout& layout,
                             const DecodeLimits& limits, const DibOptions& options) {
    WindowSource stream = embedded_stream(source, layout);
    DecodedImage image = layout.compression == bi_jpeg ? decode_jpeg(stream, limits)
                                                       : decode_png(stream, limits, options.alpha);
    image.info = embedded_info(layout, image.info);
    return image;
}

DecodedImage decode(ByteSource& source, const DecodeLimits& limits, const DibOptions& options) {
    BmpLayout layout = read_layout(source, limits, options);
    if (layout.embedded()) {
        DecodedImage image = decode_embedded(source, layout, limits, options);
        if (options.rgb)
            expand_to_rgb(image.bitmap);
        return image;
    }
    DecodedImage image;
    image.info = info_of(layout);
    Bitmap& bitmap = image.bitmap;
    // Has to match the condition in read_layout, which has already checked the size with it.
    const bool with_alpha = layout.alpha.max != 0 || (layout.rle() && options.skipped_transparent);
    allocate_bitmap(bitmap, layout.width, layout.height, layout.out_bpp, with_alpha);
    // The palette moves into the bitmap, so layout.palette must not be used after this; the
    // decoders check indices against `palette_count`.
    bitmap.palette = std::move(layout.palette);
    if (layout.rle())
        decode_rle(source, layout, limits, options, bitmap);
    else
        decode_uncompressed(source, layout, options, bitmap);
    // The white fill writes three bytes per pixel, so it has to follow the expansion. Without
    // `rgb`, skipped pixels simply keep index 0.
    if (options.rgb) {
        expand_to_rgb(bitmap);
        // Skipped pixels show white under their zero opacity.
        for (std::size_t i = 0; i < bitmap.alpha.size() && layout.rle(); ++i)
            if (bitmap.alpha[i] == 0)
                std::memset(&bitmap.pixels[i * 3], 255, 3);
    }
    return image;
}

} // namespace

// Goes through the same read_layout as decoding, so a bad header, palette or length fails here
// too, while errors inside RLE data show up only on decoding.
ImageInfo probe_bmp(ByteSource& source, const DecodeLimits& limits) {
    const BmpLayout layout = read_layout(source, limits, {});
    if (layout.embedded()) {
        WindowSource stream = embedded_stream(source, layout);
        return embedded_info(layout, layout.compression == bi_jpeg ? probe_jpeg(stream, limits)
                                                                   : probe_png(stream, limits));
    }
    return info_of(layout);
}

DecodedImage decode_bmp(ByteSource& source, const DecodeLimits& limits) {
    return decode(source, limits, {});
}

// `info` must hold the header together with its colour table or masks, since the pixel offset is
// worked out from its length.
DecodedImage decode_dib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                        const DibOptions& options, const DecodeLimits& limits) {
    DibSource source(info, bits);
    return decode(source, limits, options);
}

// Answers from the header fields alone: palette, masks, compression and pixel data go unchecked,
// so a result does not mean that decode_dib will succeed.
std::optional<DibFormat> dib_format(std::span<const std::uint8_t> info) {
    const auto fields = header_fields(info.data(), info.size());
    if (!fields)
        return std::nullopt;
    const std::int64_t height = fields->height < 0 ? -fields->height : fields->height;
    // The clamp makes the 64-bit values fit an int: a negative width is reported as 0, and sizes
    // above 1 << 30 as that limit.
    return DibFormat{static_cast<int>(std::clamp<std::int64_t>(fields->width, 0, 1 << 30)),
                     static_cast<int>(std::clamp<std::int64_t>(height, 0, 1 << 30)), fields->bpp,
                     fields->compression};
}

} // namespace imaging
