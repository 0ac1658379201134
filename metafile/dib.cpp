#include "metafile/dib.hpp"

#include "metafile/embedded_image.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace metafile {

namespace {

constexpr std::uint32_t bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_jpeg = 4,
                        bi_png = 5, bi_alphabitfields = 6;

std::uint32_t read_u32(std::span<const std::uint8_t> s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

std::uint16_t read_u16(std::span<const std::uint8_t> s, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows top to bottom
    int bpp = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    bool core = false;
};

std::optional<Header> read_header(std::span<const std::uint8_t> info, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    if (info.size() < 12) {
        return fail("bitmap header too short");
    }
    Header h;
    h.size = read_u32(info, 0);
    if (h.size == 12) {
        h.core = true;
        h.width = read_u16(info, 4);
        h.height = read_u16(info, 6);
        h.bpp = read_u16(info, 10);
        return h;
    }
    if (h.size < 40 || h.size > info.size()) {
        return fail("bitmap header size does not fit");
    }
    h.width = static_cast<std::int32_t>(read_u32(info, 4));
    h.height = static_cast<std::int32_t>(read_u32(info, 8));
    h.bpp = read_u16(info, 14);
    h.compression = read_u32(info, 16);
    h.colours_used = read_u32(info, 32);
    return h;
}

struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Scales the bits of `value` under `mask` to 0..255.
std::uint8_t channel(std::uint32_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint32_t v = (value & mask) >> shift;
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
}

imaging::Bitmap make_rgb(int width, int height, bool with_alpha) {
    imaging::Bitmap b;
    b.width = width;
    b.height = height;
    b.bits_per_pixel = 24;
    b.stride = static_cast<std::size_t>(width) * 3;
    b.pixels.assign(b.stride * static_cast<std::size_t>(height), 0);
    if (with_alpha) {
        b.alpha.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    }
    return b;
}

// Decodes RLE4 or RLE8 data into palette indices; pixels the data skips stay transparent.
void decode_rle(std::span<const std::uint8_t> data, bool four_bit, int width, int height,
                bool top_down, const std::vector<Rgb>& palette, imaging::Bitmap& out) {
    out.alpha.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::fill(out.pixels.begin(), out.pixels.end(), 255);
    long long x = 0, y = 0; // y counts rows in file order
    auto put = [&](unsigned index) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            const long long row = top_down ? y : height - 1 - y;
            const Rgb c = index < palette.size() ? palette[index] : Rgb{};
            std::uint8_t* p = out.pixels.data() + row * out.stride + x * 3;
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            out.alpha[static_cast<std::size_t>(row * width + x)] = 255;
        }
        ++x;
    };
    std::size_t i = 0;
    while (i + 1 < data.size() && y < height) {
        const unsigned count = data[i];
        const unsigned value = data[i + 1];
        i += 2;
        if (count > 0) {
            // Runs past the end of the row are cut; the width bounds the work per pair.
            const unsigned n = static_cast<unsigned>(
                std::min<long long>(count, std::max<long long>(0, width - x)));
            for (unsigned k = 0; k < n; ++k) {
                put(four_bit ? ((k & 1) ? (value & 15) : (value >> 4)) : value);
            }
            x += count - n;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= data.size()) {
                break;
            }
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            const std::size_t bytes = four_bit ? (value + 1) / 2 : value;
            if (i + bytes > data.size()) {
                break;
            }
            for (unsigned k = 0; k < value && x < width; ++k) {
                const std::uint8_t b = data[i + (four_bit ? k / 2 : k)];
                put(four_bit ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
            }
            i += bytes + (bytes & 1);
        }
    }
}

} // namespace

std::optional<DibFormat> dib_format(std::span<const std::uint8_t> info) {
    const auto h = read_header(info, nullptr);
    if (!h) {
        return std::nullopt;
    }
    return DibFormat{static_cast<int>(std::clamp<std::int64_t>(h->width, 0, 1 << 30)),
                     static_cast<int>(std::clamp<std::int64_t>(
                         h->height < 0 ? -h->height : h->height, 0, 1 << 30)),
                     h->bpp, h->compression};
}

std::optional<imaging::Bitmap> decode_dib(std::span<const std::uint8_t> info,
                                          std::span<const std::uint8_t> bits,
                                          const DibOptions& options, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<imaging::Bitmap> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    const auto header = read_header(info, why);
    if (!header) {
        return std::nullopt;
    }
    const Header& h = *header;
    if (h.compression == bi_jpeg) {
        return decode_jpeg(bits, options.max_pixels, why);
    }
    if (h.compression == bi_png) {
        return decode_png(bits, options.max_pixels, why);
    }
    const bool top_down = h.height < 0;
    const std::int64_t width = h.width;
    const std::int64_t height = top_down ? -h.height : h.height;
    if (width <= 0 || height <= 0) {
        return fail("bitmap has no pixels");
    }
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
        options.max_pixels) {
        return fail("bitmap too large");
    }
    const int bpp = h.bpp;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return fail("unsupported bits per pixel");
    }
    const bool rle = h.compression == bi_rle8 || h.compression == bi_rle4;
    if (rle && ((h.compression == bi_rle8) != (bpp == 8) ||
                (h.compression == bi_rle4) != (bpp == 4) || top_down)) {
        return fail("bad run-length bitmap");
    }
    if (h.compression != bi_rgb && !rle && h.compression != bi_bitfields &&
        h.compression != bi_alphabitfields) {
        return fail("unsupported bitmap compression");
    }
    if ((h.compression == bi_bitfields || h.compression == bi_alphabitfields) && bpp != 16 &&
        bpp != 32) {
        return fail("bit fields need 16 or 32 bits per pixel");
    }

    // Bit-field masks: inside a V4/V5 header, or right after a plain one.
    Masks masks;
    std::uint64_t table_at = h.size;
    if (bpp == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bpp == 32) {
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    }
    if (h.compression == bi_bitfields || h.compression == bi_alphabitfields) {
        const std::uint64_t count = h.compression == bi_alphabitfields ? 4 : 3;
        const std::uint64_t at = h.size >= 52 ? 40 : h.size;
        if (at + count * 4 > info.size()) {
            return fail("bit-field masks missing");
        }
        masks.red = read_u32(info, at);
        masks.green = read_u32(info, at + 4);
        masks.blue = read_u32(info, at + 8);
        masks.alpha = count == 4 || h.size >= 56 ? read_u32(info, at + 12) : 0;
        if (h.size < 52) {
            table_at += count * 4;
        }
    } else if (bpp == 32 && options.keep_alpha) {
        masks.alpha = 0xFF000000;
    }
    if (!options.keep_alpha) {
        masks.alpha = 0;
    } else if (bpp == 32 && masks.alpha == 0) {
        // Opacity wanted and no alpha field given: the bits the colours leave free.
        masks.alpha = ~(masks.red | masks.green | masks.blue);
    }

    // The colour table.
    std::vector<Rgb> palette;
    if (bpp <= 8) {
        std::uint64_t count = h.colours_used ? h.colours_used : (1u << bpp);
        count = std::min<std::uint64_t>(count, 256);
        const std::uint64_t entry = options.palette_indices ? 2 : (h.core ? 3 : 4);
        // Tables cut short keep the entries that are there; missing ones are black.
        count = std::min<std::uint64_t>(
            count, (info.size() - std::min<std::uint64_t>(info.size(), table_at)) / entry);
        palette.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(table_at + i * entry);
            if (options.palette_indices) {
                const std::uint16_t index = read_u16(info, at);
                const auto* logical = options.logical_palette;
                palette[i] =
                    logical && index < logical->size()
                        ? (*logical)[index]
                        : Rgb{static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index),
                              static_cast<std::uint8_t>(index)};
            } else {
                palette[i] = {info[at + 2], info[at + 1], info[at]};
            }
        }
    }

    const int w = static_cast<int>(width);
    const int hgt = static_cast<int>(height);
    imaging::Bitmap out = make_rgb(w, hgt, masks.alpha != 0);
    if (rle) {
        decode_rle(bits, h.compression == bi_rle4, w, hgt, top_down, palette, out);
        return out;
    }

    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
    // A last row without its padding is accepted; anything shorter is not.
    const std::uint64_t last_row = (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
    if (stride * (static_cast<std::uint64_t>(height) - 1) + last_row > bits.size()) {
        return fail("bitmap data shorter than its rows");
    }
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* src = bits.data() + (top_down ? y : hgt - 1 - y) * stride;
        std::uint8_t* dst = out.row(y);
        std::uint8_t* alpha =
            out.alpha.empty() ? nullptr : out.alpha.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            Rgb c;
            if (bpp <= 8) {
                const int per_byte = 8 / bpp;
                const unsigned byte = src[x / per_byte];
                const int shift = 8 - bpp * (x % per_byte + 1);
                const unsigned index = (byte >> shift) & ((1u << bpp) - 1);
                c = index < palette.size() ? palette[index] : Rgb{};
            } else if (bpp == 24) {
                c = {src[x * 3 + 2], src[x * 3 + 1], src[x * 3]};
            } else {
                const std::uint32_t v =
                    bpp == 16 ? read_u16({src, static_cast<std::size_t>(stride)}, x * 2)
                              : read_u32({src, static_cast<std::size_t>(stride)}, x * 4);
                c = {channel(v, masks.red), channel(v, masks.green), channel(v, masks.blue)};
                if (alpha) {
                    alpha[x] = channel(v, masks.alpha);
                }
            }
            dst[x * 3] = c.red;
            dst[x * 3 + 1] = c.green;
            dst[x * 3 + 2] = c.blue;
        }
    }
    return out;
}

std::optional<imaging::Bitmap> crop_bitmap(const imaging::Bitmap& bitmap, long long x, long long y,
                                           long long w, long long h) {
    const long long left = std::clamp<long long>(x, 0, bitmap.width);
    const long long top = std::clamp<long long>(y, 0, bitmap.height);
    const long long right = std::clamp<long long>(x + w, 0, bitmap.width);
    const long long bottom = std::clamp<long long>(y + h, 0, bitmap.height);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    if (left == 0 && top == 0 && right == bitmap.width && bottom == bitmap.height) {
        return bitmap;
    }
    imaging::Bitmap out = make_rgb(static_cast<int>(right - left), static_cast<int>(bottom - top),
                                   !bitmap.alpha.empty());
    for (long long row = top; row < bottom; ++row) {
        std::memcpy(out.row(static_cast<int>(row - top)),
                    bitmap.row(static_cast<int>(row)) + left * 3,
                    static_cast<std::size_t>(right - left) * 3);
        if (!bitmap.alpha.empty()) {
            std::memcpy(out.alpha.data() + (row - top) * out.width,
                        bitmap.alpha.data() + row * bitmap.width + left,
                        static_cast<std::size_t>(right - left));
        }
    }
    return out;
}

} // namespace metafile
