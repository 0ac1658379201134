#include "imaging/png_decoder.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/pixel_layout.hpp"
#include "imaging/png_library.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace imaging {

namespace {

constexpr png_alloc_size_t max_chunk_bytes = 16U << 20;

// The known ancillary chunks other than tRNS and pHYs, five bytes each.
constexpr png_byte ignored_chunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
                                      "pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// What the libpng callbacks share with the code that drives them. Plain data only: libpng's
// error handler longjmps back into the guarded functions below.
struct PngContext {
    ByteSource* source = nullptr;
    std::uint64_t position = 0;
    char message[200] = "the PNG data is corrupt";
    bool read_failed = false;
};

PngContext* context_of(png_structp png) { return static_cast<PngContext*>(png_get_io_ptr(png)); }

extern "C" void png_on_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    // Our own texts start with "the "; libpng's words follow ours.
    if (std::strncmp(message, "the ", 4) == 0)
        std::snprintf(context->message, sizeof context->message, "%s", message);
    else
        std::snprintf(context->message, sizeof context->message,
                      "the PNG data cannot be decoded (%s)", message);
    png_longjmp(png, 1);
}

extern "C" void png_on_warning(png_structp, png_const_charp) {} // tolerated, never printed

extern "C" void png_on_read(png_structp png, png_bytep out, size_t count) {
    PngContext* context = context_of(png);
    const std::ptrdiff_t got = context->source->read_at(context->position, out, count);
    if (got != static_cast<std::ptrdiff_t>(count)) {
        context->read_failed = got < 0;
        png_error(png, got < 0 ? "the file could not be read" : "the PNG data ends early");
    }
    context->position += count;
}

// The guarded steps. Each holds no object with a destructor, since an error longjmps out of
// libpng straight back to its setjmp.
bool guarded_read_info(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool guarded_update_info(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_update_info(png, info);
    return true;
}

// Reads `height` rows per pass into rows[y]. `after_row`, when set, is called after each row
// of a non-interlaced image with that row's index (it must not throw).
bool guarded_read_rows(png_structp png, png_bytepp rows, png_uint_32 height, int passes,
                       void (*after_row)(void*, png_uint_32), void* sink) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rows[y], nullptr);
            if (after_row && passes == 1)
                after_row(sink, y);
        }
    }
    return true;
}

bool guarded_read_row(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

class PngReader {
public:
    explicit PngReader(ByteSource& source) {
        if (std::string reason; !png_library(reason))
            throw ImageError(ImageErrc::unsupported, reason);
        context_.source = &source;
        png_ =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, png_on_error, png_on_warning);
        if (png_)
            info_ = png_create_info_struct(png_);
        if (!png_ || !info_)
            throw std::bad_alloc();
        png_set_read_fn(png_, &context_, png_on_read);
        // Our own limits decide the size; libpng's default row limits are lower.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Only the chunks the kit uses are read; libpng skips every other one in small pieces
        // instead of allocating whatever length a chunk claims (it does so for text chunks).
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, ignored_chunks,
                                    static_cast<int>(sizeof ignored_chunks / 5));
        png_set_chunk_malloc_max(png_, max_chunk_bytes);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    std::uint64_t source_size() const { return context_.source->size(); }

    [[noreturn]] void fail() const {
        throw ImageError(context_.read_failed ? ImageErrc::unreadable : ImageErrc::corrupt,
                         context_.message);
    }

private:
    PngContext context_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// How the file's pixels become the bitmap's.
enum class PngShape {
    indexed,      // palette or grey indices, read as they are (1, 4 or 8 bits)
    indexed_2bit, // 2-bit palette or grey, widened to 4 bits
    grey_alpha,   // grey with alpha (or tRNS), composited: 8-bit grey + alpha
    rgb,          // 24-bit colour read as it is
    rgb_alpha,    // colour with alpha (or tRNS), composited: 24-bit + alpha
};

struct PngPlan {
    ImageInfo info;
    PngShape shape = PngShape::rgb;
    bool palette_alpha = false; // a palette image whose tRNS chunk gives alpha per entry
};

PngPlan plan_png(PngReader& reader, const DecodeLimits& limits) {
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (!guarded_read_info(png, info))
        reader.fail();

    PngPlan plan;
    plan.info.type = image_type_png;
    plan.info.frames = 1;
    plan.info.width = png_get_image_width(png, info);
    plan.info.height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    switch (colour) {
    case PNG_COLOR_TYPE_PALETTE:
        plan.palette_alpha = trns;
        [[fallthrough]];
    case PNG_COLOR_TYPE_GRAY:
        if (colour == PNG_COLOR_TYPE_GRAY && trns) {
            plan.shape = PngShape::grey_alpha;
            plan.info.bits_per_pixel = 8;
        } else if (depth == 2) {
            plan.shape = PngShape::indexed_2bit;
            plan.info.bits_per_pixel = 4;
        } else {
            plan.shape = PngShape::indexed;
            plan.info.bits_per_pixel = depth == 16 ? 8 : depth;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        plan.shape = PngShape::grey_alpha;
        plan.info.bits_per_pixel = 8;
        break;
    default: // RGB, RGBA
        plan.shape =
            (colour == PNG_COLOR_TYPE_RGB_ALPHA || trns) ? PngShape::rgb_alpha : PngShape::rgb;
        plan.info.bits_per_pixel = 24;
        break;
    }

    png_uint_32 res_x = 0;
    png_uint_32 res_y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER) {
        plan.info.dpi_x = usable_dpi(res_x * 0.0254);
        plan.info.dpi_y = usable_dpi(res_y * 0.0254);
    }

    const bool alpha = plan.shape == PngShape::grey_alpha || plan.shape == PngShape::rgb_alpha ||
                       plan.palette_alpha;
    // Work rows for the composited shapes hold up to four bytes per pixel.
    const bool staged = plan.shape == PngShape::grey_alpha || plan.shape == PngShape::rgb_alpha ||
                        plan.shape == PngShape::indexed_2bit;
    check_image_size(limits, plan.info.width, plan.info.height, plan.info.bits_per_pixel,
                     (alpha ? 1 : 0) + (staged ? 4 : 0));
    // The filtered rows (a filter byte and the packed samples each) come out of deflate.
    const std::uint64_t row_bytes =
        (std::uint64_t{plan.info.width} * png_get_channels(png, info) * std::uint64_t(depth) + 7) /
            8 +
        1;
    check_coded_size(reader.source_size(), row_bytes * plan.info.height, deflate_ratio, "PNG",
                     plan.info.width, plan.info.height);
    return plan;
}

// Converts staged rows (libpng's output) into bitmap rows for the shapes that need it.
struct RowConverter {
    PngShape shape;
    Bitmap* bitmap;
    png_bytepp staged_rows;
    bool composite;

    static void convert(void* self, png_uint_32 y) noexcept {
        static_cast<RowConverter*>(self)->convert_row(y);
    }

    void convert_row(png_uint_32 y) noexcept {
        const std::uint8_t* in = staged_rows[y];
        std::uint8_t* out = bitmap->row(static_cast<int>(y));
        const int width = bitmap->width;
        std::uint8_t* alpha =
            bitmap->alpha.empty() ? nullptr : &bitmap->alpha[std::size_t(y) * std::size_t(width)];
        switch (shape) {
        case PngShape::indexed_2bit:
            for (int x = 0; x < width; ++x) {
                const unsigned v = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3U;
                out[x >> 1] |= static_cast<std::uint8_t>(v << ((x & 1) ? 0 : 4));
            }
            break;
        case PngShape::grey_alpha:
            for (int x = 0; x < width; ++x) {
                alpha[x] = in[2 * x + 1];
                out[x] = composite ? over_white(in[2 * x], in[2 * x + 1]) : in[2 * x];
            }
            break;
        case PngShape::rgb_alpha:
            for (int x = 0; x < width; ++x) {
                const unsigned a = composite ? in[4 * x + 3] : 255U;
                alpha[x] = in[4 * x + 3];
                out[3 * x] = over_white(in[4 * x], a);
                out[3 * x + 1] = over_white(in[4 * x + 1], a);
                out[3 * x + 2] = over_white(in[4 * x + 2], a);
            }
            break;
        default:
            break;
        }
    }
};

// The bitmap's palette or grey ramp; `file_palette` gets the file's own palette entries.
std::vector<PaletteEntry> bitmap_palette(const PngReader& reader, const PngPlan& plan,
                                         std::vector<PaletteEntry>& file_palette) {
    png_structp png = reader.png();
    png_infop info = reader.info();
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &entries, &count) || count <= 0)
            throw ImageError(ImageErrc::corrupt, "the PNG palette image has no palette");
        for (int i = 0; i < count; ++i)
            file_palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    }
    std::vector<PaletteEntry> palette;
    if (plan.shape == PngShape::indexed || plan.shape == PngShape::indexed_2bit) {
        const unsigned entries = 1U << plan.info.bits_per_pixel;
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            palette.assign(entries, PaletteEntry{});
            std::copy_n(file_palette.begin(), std::min<std::size_t>(file_palette.size(), entries),
                        palette.begin());
        } else {
            palette = grey_ramp(depth == 16 ? 256U : 1U << std::min(depth, 8), entries);
        }
    } else if (plan.shape == PngShape::grey_alpha) {
        palette = grey_ramp(256, 256);
    }
    return palette;
}

// The rows of a PNG image without interlacing and transparency, one at a time.
class PngRows final : public FrameRows {
public:
    explicit PngRows(const std::string& path) : source_(path), reader_(source_) {}

    // False when the image is not one read by rows.
    bool open(const DecodeLimits& limits) {
        const PngPlan plan = plan_png(reader_, limits);
        png_structp png = reader_.png();
        png_infop info = reader_.info();
        if ((plan.shape != PngShape::indexed && plan.shape != PngShape::indexed_2bit &&
             plan.shape != PngShape::rgb) ||
            plan.palette_alpha || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
            return false;
        png_set_scale_16(png);
        if (!guarded_update_info(png, info))
            reader_.fail();
        info_ = plan.info;
        shape_ = plan.shape;
        layout_.palette = bitmap_palette(reader_, plan, file_palette_);
        layout_.width = static_cast<int>(info_.width);
        layout_.height = static_cast<int>(info_.height);
        layout_.bits_per_pixel = info_.bits_per_pixel;
        layout_.stride = Bitmap::packed_stride(layout_.width, layout_.bits_per_pixel);
        row_.pixels.resize(layout_.stride);
        row_.width = layout_.width;
        row_.height = 1;
        row_.stride = layout_.stride;
        if (shape_ == PngShape::indexed_2bit)
            staging_.resize(png_get_rowbytes(png, info));
        return true;
    }

    const std::uint8_t* next_row() override {
        if (next_ >= info_.height)
            throw ImageError(ImageErrc::corrupt, "the PNG image has no more rows");
        ++next_;
        std::uint8_t* out = row_.pixels.data();
        if (shape_ == PngShape::indexed_2bit) {
            if (!guarded_read_row(reader_.png(), staging_.data()))
                reader_.fail();
            std::fill(row_.pixels.begin(), row_.pixels.end(), std::uint8_t{0});
            png_bytep staged = staging_.data();
            RowConverter{shape_, &row_, &staged, true}.convert_row(0);
        } else if (!guarded_read_row(reader_.png(), out)) {
            reader_.fail();
        }
        if (!file_palette_.empty())
            for (std::uint32_t x = 0; x < info_.width; ++x)
                if (index_at(out, x, info_.bits_per_pixel) >= file_palette_.size())
                    throw ImageError(ImageErrc::corrupt,
                                     "a pixel of the PNG points past its palette");
        return out;
    }

private:
    FileSource source_;
    PngReader reader_; // reads `source_`
    PngShape shape_ = PngShape::rgb;
    std::vector<PaletteEntry> file_palette_;
    Bitmap row_; // the current row
    std::vector<std::uint8_t> staging_;
    std::uint32_t next_ = 0;
};

} // namespace

std::unique_ptr<FrameRows> open_png_rows(const std::string& path, const DecodeLimits& limits) {
    auto rows = std::make_unique<PngRows>(path);
    if (!rows->open(limits))
        return nullptr;
    return rows;
}

ImageInfo probe_png(ByteSource& source, const DecodeLimits& limits) {
    PngReader reader(source);
    return plan_png(reader, limits).info;
}

DecodedImage decode_png(ByteSource& source, const DecodeLimits& limits, AlphaUse alpha_use) {
    const bool composite = alpha_use == AlphaUse::composite;
    PngReader reader(source);
    const PngPlan plan = plan_png(reader, limits);
    png_structp png = reader.png();
    png_infop info = reader.info();
    const int colour = png_get_color_type(png, info);

    // Transformations: 16-bit samples scaled to 8, transparency expanded to an alpha channel,
    // sub-byte grey kept packed (its palette is a ramp).
    png_set_scale_16(png);
    if (plan.shape == PngShape::grey_alpha || plan.shape == PngShape::rgb_alpha) {
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        png_set_expand_gray_1_2_4_to_8(png);
    }
    const int passes = png_set_interlace_handling(png);
    if (!guarded_update_info(png, info))
        reader.fail();

    DecodedImage image;
    image.info = plan.info;
    Bitmap& bitmap = image.bitmap;
    const bool alpha = plan.shape == PngShape::grey_alpha || plan.shape == PngShape::rgb_alpha ||
                       plan.palette_alpha;
    allocate_bitmap(bitmap, plan.info.width, plan.info.height, plan.info.bits_per_pixel, alpha);

    std::vector<PaletteEntry> file_palette;
    bitmap.palette = bitmap_palette(reader, plan, file_palette);

    // Rows: straight into the bitmap, or through staging rows for the converted shapes.
    const std::size_t height = plan.info.height;
    std::vector<png_bytep> rows(height);
    std::vector<std::uint8_t> staging;
    RowConverter converter{plan.shape, &bitmap, rows.data(), composite};
    void (*after_row)(void*, png_uint_32) = nullptr;
    if (plan.shape == PngShape::indexed || plan.shape == PngShape::rgb) {
        for (std::size_t y = 0; y < height; ++y)
            rows[y] = bitmap.row(static_cast<int>(y));
    } else {
        const std::size_t row_bytes = png_get_rowbytes(png, info);
        // Interlaced data needs every row kept until the last pass; otherwise one row will do.
        staging.resize(row_bytes * (passes > 1 ? height : 1));
        for (std::size_t y = 0; y < height; ++y)
            rows[y] = staging.data() + (passes > 1 ? y * row_bytes : 0);
        after_row = &RowConverter::convert;
    }
    if (!guarded_read_rows(png, rows.data(), plan.info.height, passes, after_row, &converter))
        reader.fail();
    if (after_row && passes > 1) {
        for (std::size_t y = 0; y < height; ++y)
            converter.convert_row(static_cast<png_uint_32>(y));
    }

    if (colour == PNG_COLOR_TYPE_PALETTE) {
        // Indices past the palette are an error; tRNS alpha is looked up per pixel.
        png_bytep trans = nullptr;
        int trans_count = 0;
        if (plan.palette_alpha)
            png_get_tRNS(png, info, &trans, &trans_count, nullptr);
        for (std::size_t y = 0; y < height; ++y) {
            const std::uint8_t* row = bitmap.row(static_cast<int>(y));
            for (int x = 0; x < bitmap.width; ++x) {
                const unsigned index =
                    index_at(row, static_cast<std::uint32_t>(x), plan.info.bits_per_pixel);
                if (index >= file_palette.size())
                    throw ImageError(ImageErrc::corrupt,
                                     "a pixel of the PNG points past its palette");
                if (plan.palette_alpha)
                    bitmap.alpha[y * std::size_t(bitmap.width) + x] =
                        static_cast<int>(index) < trans_count ? trans[index] : 255;
            }
        }
        if (plan.palette_alpha && composite) {
            for (int i = 0; i < trans_count && i < static_cast<int>(bitmap.palette.size()); ++i) {
                PaletteEntry& e = bitmap.palette[static_cast<std::size_t>(i)];
                e = {over_white(e.red, trans[i]), over_white(e.green, trans[i]),
                     over_white(e.blue, trans[i])};
            }
        }
    }
    if (alpha_use == AlphaUse::ignore)
        bitmap.alpha.clear();
    return image;
}

namespace {

std::uint32_t big_endian_32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Moves the data of every IDAT chunk of a whole PNG file to the front of `file` and cuts it
// there. False when a chunk is cut short, an IDAT CRC does not match, the IDAT chunks are
// not one run, or nothing follows them (a file that ends there may be cut short).
bool join_image_data(std::vector<std::uint8_t>& file) {
    constexpr std::size_t signature = 8;
    std::size_t at = signature;
    std::size_t joined = 0;
    bool seen = false;
    while (at + 8 <= file.size()) {
        const std::uint32_t length = big_endian_32(&file[at]);
        const std::uint8_t* type = &file[at + 4];
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (!idat && seen) {
            file.resize(joined);
            return true;
        }
        if (length > 0x7FFFFFFFU || file.size() - at - 8 < std::uint64_t{length} + 4)
            return false;
        if (idat) {
            const std::uint32_t stored = big_endian_32(&file[at + 8 + length]);
            if (crc32(0, type, 4 + length) != stored)
                return false;
            std::memmove(&file[joined], &file[at + 8], length);
            joined += length;
            seen = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return false;
        }
        at += 12 + std::size_t{length};
    }
    return false;
}

} // namespace

std::optional<DecodedImage> read_coded_png(ByteSource& source, const DecodeLimits& limits) {
    auto png_source = std::make_shared<PngSource>();
    std::vector<std::uint8_t>& bytes = png_source->bytes;
    bytes = source.read_rest(0, limits.max_file_bytes);
    MemorySource memory(bytes);
    DecodedImage image;
    {
        PngReader reader(memory);
        const PngPlan plan = plan_png(reader, limits);
        png_structp png = reader.png();
        png_infop info = reader.info();
        const int colour = png_get_color_type(png, info);
        const int depth = png_get_bit_depth(png, info);
        if (plan.palette_alpha || depth > 8 ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
            (plan.shape != PngShape::indexed && plan.shape != PngShape::indexed_2bit &&
             plan.shape != PngShape::rgb))
            return std::nullopt;
        image = coded_frame(plan.info);
        Bitmap& bitmap = image.bitmap;
        png_source->width = bitmap.width;
        png_source->height = bitmap.height;
        png_source->bits = depth;
        png_source->colours = colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            png_colorp entries = nullptr;
            int count = 0;
            if (!png_get_PLTE(png, info, &entries, &count) || count <= 0)
                return std::nullopt;
            for (int i = 0; i < count; ++i)
                png_source->palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
            bitmap.palette.assign(std::size_t{1} << plan.info.bits_per_pixel, PaletteEntry{});
            std::copy_n(png_source->palette.begin(),
                        std::min(png_source->palette.size(), bitmap.palette.size()),
                        bitmap.palette.begin());
        } else if (colour == PNG_COLOR_TYPE_GRAY) {
            bitmap.palette = grey_ramp(1U << depth, 1U << plan.info.bits_per_pixel);
        }
    }
    if (!join_image_data(bytes))
        return std::nullopt;
    // A zlib stream with the deflate method, no preset dictionary and a sound check value.
    if (bytes.size() < 2 || (bytes[0] & 0x0F) != 8 || (bytes[0] >> 4) > 7 || (bytes[1] & 0x20) ||
        (bytes[0] << 8 | bytes[1]) % 31 != 0)
        return std::nullopt;
    image.bitmap.png = std::move(png_source);
    return image;
}

} // namespace imaging
