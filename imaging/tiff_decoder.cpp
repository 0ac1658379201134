#include "imaging/tiff_decoder.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/pixel_layout.hpp"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace imaging {

namespace {

// ---------------------------------------------------------------------------------------
// The handle: libtiff reads through our ByteSource; its errors and warnings go to handlers
// of this handle only (the first error is kept for the message), never to the terminal.

struct TiffContext {
    ByteSource *source = nullptr;
    std::uint64_t position = 0;
    int errors = 0;
    bool chain_broken = false; // libtiff reported a directory chain that loops
    char message[256] = "the TIFF data is corrupt";
};

extern "C" int tiff_on_error(TIFF *, void *user, const char *module, const char *format,
                             va_list args) {
    auto *context = static_cast<TiffContext *>(user);
    if (context->errors++ == 0) {
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(context->message, sizeof context->message, "%s%s%s", module ? module : "",
                      module ? ": " : "", text);
    }
    return 1;
}

// libtiff only warns when the directory chain loops, and stops counting there.
extern "C" int tiff_on_warning(TIFF *, void *user, const char *module, const char *, va_list) {
    auto *context = static_cast<TiffContext *>(user);
    if (module && (std::strcmp(module, "_TIFFCheckDirNumberAndOffset") == 0 ||
                   std::strcmp(module, "TIFFAdvanceDirectory") == 0))
        context->chain_broken = true;
    return 1;
}

extern "C" void tiff_silent(const char *, const char *, va_list) {}

extern "C" tmsize_t tiff_read(thandle_t handle, void *out, tmsize_t count) {
    auto *context = static_cast<TiffContext *>(handle);
    if (count < 0)
        return -1;
    const std::ptrdiff_t got =
        context->source->read_at(context->position, out, static_cast<std::size_t>(count));
    if (got > 0)
        context->position += static_cast<std::uint64_t>(got);
    return got;
}

extern "C" tmsize_t tiff_write(thandle_t, void *, tmsize_t) {
    return -1;
}

extern "C" toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto *context = static_cast<TiffContext *>(handle);
    switch (whence) {
    case SEEK_SET:
        context->position = offset;
        break;
    case SEEK_CUR:
        context->position += offset;
        break;
    case SEEK_END:
        context->position = context->source->size() + offset;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    return context->position;
}

extern "C" int tiff_close(thandle_t) {
    return 0;
}
extern "C" toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffContext *>(handle)->source->size();
}
extern "C" int tiff_map(thandle_t, void **, toff_t *) {
    return 0;
}
extern "C" void tiff_unmap(thandle_t, void *, toff_t) {}

struct OptionsFree {
    void operator()(TIFFOpenOptions *o) const noexcept { TIFFOpenOptionsFree(o); }
};

class TiffFile {
public:
    TiffFile(ByteSource &source, const DecodeLimits &limits) {
        // Codecs that still use libtiff's process-wide handlers must not print either.
        static std::once_flag silenced;
        std::call_once(silenced, [] {
            TIFFSetErrorHandler(tiff_silent);
            TIFFSetWarningHandler(tiff_silent);
        });
        context_.source = &source;
        const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options)
            throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_on_error, &context_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_on_warning, &context_);
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options.get(),
            static_cast<tmsize_t>(std::min<std::uint64_t>(limits.max_bytes, 1ULL << 62)));
        tiff_ = TIFFClientOpenExt("image", "rm", &context_, tiff_read, tiff_write, tiff_seek,
                                  tiff_close, tiff_size, tiff_map, tiff_unmap, options.get());
        if (!tiff_)
            fail();
    }
    ~TiffFile() { TIFFClose(tiff_); }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *get() const { return tiff_; }
    int error_count() const { return context_.errors; }
    bool chain_broken() const { return context_.chain_broken; }

    [[noreturn]] void fail() const { throw ImageError(ImageErrc::corrupt, context_.message); }
    [[noreturn]] void fail(const std::string &fallback) const {
        throw ImageError(ImageErrc::corrupt, context_.errors ? context_.message : fallback);
    }

private:
    TiffContext context_;
    TIFF *tiff_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// The plan: how one directory's samples become the bitmap, decided from its tags alone so
// that a probe and a full load agree.

enum class TiffKind {
    bilevel, // 1-bit grey, kept packed
    grey,    // grey at 4 or 8 bits, or 8 bits with alpha
    palette, // indices into the colour map
    rgb,     // 24-bit from RGB samples (and JPEG-coded YCbCr decoded to RGB by the codec)
    cmyk,    // 24-bit from ink samples
    lab,     // 24-bit from CIE L*a*b* samples
    rgba,    // 24-bit through libtiff's RGBA interface (other YCbCr, old-style JPEG)
};

struct TiffPlan {
    ImageInfo info;
    TiffKind kind = TiffKind::rgb;
    std::uint16_t bits = 0;    // bits per sample
    std::uint16_t samples = 0; // samples per pixel
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    bool separate = false;         // planar configuration 2
    int colour_samples = 1;        // samples before the extra ones
    int alpha_sample = -1;         // sample index of the alpha channel, or -1
    bool alpha_associated = false; // colour samples already multiplied by alpha
};

bool compression_supported(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
        return TIFFIsCODECConfigured(compression) != 0;
    default:
        return false;
    }
}

int tiff_dpi(TIFF *tiff, bool vertical) {
    float resolution = 0;
    if (!TIFFGetField(tiff, vertical ? TIFFTAG_YRESOLUTION : TIFFTAG_XRESOLUTION, &resolution))
        return 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    switch (unit) {
    case RESUNIT_INCH:
        return round_dpi(resolution);
    case RESUNIT_CENTIMETER:
        return round_dpi(resolution * 2.54);
    default: // no absolute unit: an aspect ratio only
        return 0;
    }
}

[[noreturn]] void unsupported(const std::string &what) {
    throw ImageError(ImageErrc::unsupported, what);
}

TiffPlan plan_tiff(TiffFile &file, int frame, int frames, const DecodeLimits &limits) {
    TIFF *tiff = file.get();
    TiffPlan plan;
    plan.info.type = image_type_tiff;
    plan.info.frames = frames;
    plan.info.frame = frame;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        file.fail("the TIFF frame has no size");
    plan.info.width = width;
    plan.info.height = height;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &plan.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &plan.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &plan.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sample_format);
    plan.separate = planar == PLANARCONFIG_SEPARATE;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &plan.photometric)) {
        // Files without the tag are read the way libtiff guesses for them.
        plan.photometric = plan.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }

    if (!compression_supported(plan.compression))
        unsupported("the TIFF frame uses an unsupported compression (" +
                    std::to_string(plan.compression) + ")");
    // Signed integers are read as their bit patterns, as other viewers show them.
    if (sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID &&
        sample_format != SAMPLEFORMAT_INT)
        unsupported("the TIFF frame has floating-point or complex samples");
    if (plan.bits < 1 || plan.bits > 16)
        unsupported("the TIFF frame has " + std::to_string(plan.bits) + "-bit samples");
    if (plan.samples < 1)
        file.fail("the TIFF frame has no samples per pixel");

    // The first extra sample that is alpha, if any.
    std::uint16_t extra_count = 0;
    std::uint16_t *extra_types = nullptr;
    int colour_samples = 1;
    switch (plan.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
        colour_samples = 1;
        break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
        colour_samples = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkset);
        if (inkset != INKSET_CMYK)
            unsupported("the TIFF frame uses inks other than CMYK");
        colour_samples = 4;
        break;
    }
    default:
        unsupported("the TIFF frame has an unsupported photometric interpretation (" +
                    std::to_string(plan.photometric) + ")");
    }
    if (plan.samples < colour_samples)
        file.fail("the TIFF frame has fewer samples than its colour space needs");
    plan.colour_samples = colour_samples;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types)) {
        for (int i = 0; i < extra_count; ++i) {
            const int index = colour_samples + i;
            if (index >= plan.samples)
                break;
            if (extra_types[i] == EXTRASAMPLE_ASSOCALPHA ||
                extra_types[i] == EXTRASAMPLE_UNASSALPHA) {
                plan.alpha_sample = index;
                plan.alpha_associated = extra_types[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
    }

    switch (plan.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (plan.bits == 1 && plan.alpha_sample < 0) {
            plan.kind = TiffKind::bilevel;
            plan.info.bits_per_pixel = 1;
        } else {
            plan.kind = TiffKind::grey;
            plan.info.bits_per_pixel = (plan.bits <= 4 && plan.alpha_sample < 0) ? 4 : 8;
        }
        break;
    case PHOTOMETRIC_PALETTE:
        if (plan.bits > 8)
            unsupported("the TIFF frame has a palette of more than 256 colours");
        plan.kind = TiffKind::palette;
        plan.info.bits_per_pixel = plan.bits == 1 ? 1 : plan.bits <= 4 ? 4 : 8;
        break;
    case PHOTOMETRIC_RGB:
        plan.kind = TiffKind::rgb;
        plan.info.bits_per_pixel = 24;
        break;
    case PHOTOMETRIC_SEPARATED:
        plan.kind = TiffKind::cmyk;
        plan.info.bits_per_pixel = 24;
        break;
    case PHOTOMETRIC_CIELAB:
        plan.kind = TiffKind::lab;
        plan.info.bits_per_pixel = 24;
        if (plan.bits != 8)
            unsupported("the TIFF frame's CIELab samples are not 8-bit");
        break;
    default: // YCbCr
        plan.info.bits_per_pixel = 24;
        if (plan.compression == COMPRESSION_JPEG && !plan.separate && plan.bits == 8) {
            plan.kind = TiffKind::rgb; // the JPEG codec converts to RGB itself
        } else {
            plan.kind = TiffKind::rgba;
            if (plan.bits != 8)
                unsupported("the TIFF frame's YCbCr samples are not 8-bit");
        }
        break;
    }

    plan.info.dpi_x = tiff_dpi(tiff, false);
    plan.info.dpi_y = tiff_dpi(tiff, true);
    check_image_size(limits, width, height, plan.info.bits_per_pixel,
                     plan.alpha_sample >= 0 ? 1 : 0);
    return plan;
}

// ---------------------------------------------------------------------------------------
// Samples: strips or tiles are read one band of rows at a time into one buffer per plane.

class BandReader {
public:
    BandReader(TiffFile &file, const TiffPlan &plan, const DecodeLimits &limits)
        : file_(file), tiff_(file.get()), plan_(plan) {
        const std::uint64_t width = plan.info.width;
        planes_ = plan.separate ? plan.samples : 1;
        const std::uint64_t samples_in_plane = plan.separate ? 1 : plan.samples;
        row_bytes_ = (width * samples_in_plane * plan.bits + 7) / 8;
        if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff_)) != row_bytes_)
            unsupported("the TIFF frame has a sample layout the kit does not read");
        tiled_ = TIFFIsTiled(tiff_) != 0;
        if (tiled_) {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width_);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &band_rows_);
            if (tile_width_ == 0 || band_rows_ == 0)
                file.fail("the TIFF frame has empty tiles");
            tile_row_bytes_ = (std::uint64_t{tile_width_} * samples_in_plane * plan.bits + 7) / 8;
            if ((std::uint64_t{tile_width_} * samples_in_plane * plan.bits) % 8 != 0)
                unsupported("the TIFF frame's tiles do not end on a byte boundary");
            if (static_cast<std::uint64_t>(TIFFTileSize64(tiff_)) != tile_row_bytes_ * band_rows_)
                unsupported("the TIFF frame has a tile layout the kit does not read");
        } else {
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &band_rows_);
            if (band_rows_ == 0)
                file.fail("the TIFF frame has empty strips");
        }
        band_rows_ = std::min(band_rows_, plan.info.height);
        const std::uint64_t band_bytes =
            row_bytes_ * band_rows_ * planes_ + (tiled_ ? tile_row_bytes_ * band_rows_ : 0);
        if (band_bytes > limits.max_bytes)
            throw ImageError(ImageErrc::too_large,
                             "the TIFF frame's strips or tiles are too large");
        bands_.resize(static_cast<std::size_t>(planes_));
        for (int p = 0; p < planes_; ++p)
            if (used(p))
                bands_[static_cast<std::size_t>(p)].resize(
                    static_cast<std::size_t>(row_bytes_ * band_rows_));
        if (tiled_)
            tile_.resize(static_cast<std::size_t>(tile_row_bytes_ * band_rows_));
    }

    // The bytes of row y in plane `plane` (a plane the frame's colour or alpha uses).
    const std::uint8_t *row(std::uint32_t y, int plane) {
        const std::uint32_t start = y - y % band_rows_;
        if (start != band_start_) {
            for (int p = 0; p < planes_; ++p)
                if (used(p))
                    load(start, p);
            band_start_ = start;
        }
        return bands_[static_cast<std::size_t>(plane)].data() + (y - start) * row_bytes_;
    }

    // Separate planes of extra samples that are not alpha are never read.
    bool used(int plane) const {
        return planes_ == 1 || plane < plan_.colour_samples || plane == plan_.alpha_sample;
    }

private:
    void load(std::uint32_t start, int plane) {
        const std::uint32_t rows = std::min(band_rows_, plan_.info.height - start);
        std::uint8_t *band = bands_[static_cast<std::size_t>(plane)].data();
        const auto sample = static_cast<std::uint16_t>(plane);
        if (!tiled_) {
            const std::uint32_t strip = TIFFComputeStrip(tiff_, start, sample);
            const auto bytes = static_cast<tmsize_t>(row_bytes_ * rows);
            if (TIFFReadEncodedStrip(tiff_, strip, band, bytes) < 0)
                file_.fail("a strip of the TIFF frame could not be decoded");
            return;
        }
        for (std::uint32_t x = 0; x < plan_.info.width; x += tile_width_) {
            const std::uint32_t tile = TIFFComputeTile(tiff_, x, start, 0, sample);
            if (TIFFReadEncodedTile(tiff_, tile, tile_.data(),
                                    static_cast<tmsize_t>(tile_.size())) < 0)
                file_.fail("a tile of the TIFF frame could not be decoded");
            const std::uint64_t columns =
                std::min<std::uint64_t>(tile_width_, plan_.info.width - x);
            const std::uint64_t samples_in_plane = plan_.separate ? 1 : plan_.samples;
            const std::uint64_t bytes = (columns * samples_in_plane * plan_.bits + 7) / 8;
            const std::uint64_t at = (std::uint64_t{x} * samples_in_plane * plan_.bits) / 8;
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(band + r * row_bytes_ + at, tile_.data() + r * tile_row_bytes_, bytes);
        }
    }

    TiffFile &file_;
    TIFF *tiff_;
    const TiffPlan &plan_;
    int planes_ = 1;
    bool tiled_ = false;
    std::uint64_t row_bytes_ = 0;
    std::uint32_t band_rows_ = 0;
    std::uint32_t tile_width_ = 0;
    std::uint64_t tile_row_bytes_ = 0;
    std::uint32_t band_start_ = 0xFFFFFFFF;
    std::vector<std::vector<std::uint8_t>> bands_;
    std::vector<std::uint8_t> tile_;
};

// Sample c of pixel x in the current row, given each plane's row bytes.
class SampleRow {
public:
    SampleRow(const TiffPlan &plan) : plan_(plan), max_((1U << plan.bits) - 1) {}

    void set(BandReader &reader, std::uint32_t y) {
        const int planes = plan_.separate ? plan_.samples : 1;
        rows_.resize(static_cast<std::size_t>(planes));
        for (int p = 0; p < planes; ++p)
            rows_[static_cast<std::size_t>(p)] = reader.used(p) ? reader.row(y, p) : nullptr;
    }

    unsigned raw(std::uint32_t x, int c) const {
        const std::uint8_t *row = plan_.separate ? rows_[static_cast<std::size_t>(c)] : rows_[0];
        const std::uint64_t index =
            plan_.separate ? x : std::uint64_t{x} * plan_.samples + static_cast<unsigned>(c);
        switch (plan_.bits) {
        case 8:
            return row[index];
        case 16: { // libtiff has already put 16-bit samples into machine order
            std::uint16_t v;
            std::memcpy(&v, row + 2 * index, 2);
            return v;
        }
        default: {
            const std::uint64_t bit = index * plan_.bits;
            const std::uint8_t *p = row + bit / 8;
            const unsigned offset = static_cast<unsigned>(bit % 8);
            // Up to 16 bits starting inside a byte span at most three bytes.
            const unsigned span = (offset + plan_.bits + 7) / 8;
            std::uint32_t window = 0;
            for (unsigned i = 0; i < span; ++i)
                window = window << 8 | p[i];
            return (window >> (span * 8 - offset - plan_.bits)) & max_;
        }
        }
    }

    // Sample c of pixel x scaled to 8 bits.
    unsigned value(std::uint32_t x, int c) const {
        const unsigned v = raw(x, c);
        switch (plan_.bits) {
        case 8:
            return v;
        case 16:
            return reduce16(v);
        default:
            return (v * 255U + max_ / 2) / max_;
        }
    }

    unsigned max() const { return max_; }

private:
    const TiffPlan &plan_;
    unsigned max_;
    std::vector<const std::uint8_t *> rows_;
};

// A colour value with its alpha composited onto white; associated alpha means the colour
// was already multiplied by it.
std::uint8_t composite(unsigned value, unsigned alpha, bool associated) {
    if (associated)
        return static_cast<std::uint8_t>(std::min(255U, value + (255U - alpha)));
    return over_white(value, alpha);
}

std::vector<PaletteEntry> colour_map(TIFF *tiff, const TiffPlan &plan, TiffFile &file) {
    std::uint16_t *red = nullptr;
    std::uint16_t *green = nullptr;
    std::uint16_t *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        file.fail("the TIFF palette frame has no colour map");
    const std::size_t count = std::size_t{1} << plan.bits;
    // Some writers store 8-bit values in the 16-bit map; treat a map without any value
    // above 255 that way, as libtiff's own reader does.
    bool eight_bit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255)
            eight_bit = false;
    auto scale = [eight_bit](std::uint16_t v) {
        return eight_bit ? static_cast<std::uint8_t>(v) : reduce16(v);
    };
    std::vector<PaletteEntry> palette(std::size_t{1} << plan.info.bits_per_pixel);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {scale(red[i]), scale(green[i]), scale(blue[i])};
    return palette;
}

// CIE L*a*b* relative to D50 (the white TIFF assumes), adapted to D65 (Bradford) and
// converted to sRGB.
std::array<std::uint8_t, 3> lab_to_srgb(double l, double a, double b) {
    auto f_inverse = [](double t) {
        constexpr double delta = 6.0 / 29.0;
        return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
    };
    const double fy = (l + 16) / 116;
    const double x50 = 0.9642 * f_inverse(fy + a / 500);
    const double y50 = f_inverse(fy);
    const double z50 = 0.8249 * f_inverse(fy - b / 200);
    const double x = 0.9555766 * x50 - 0.0230393 * y50 + 0.0631636 * z50;
    const double y = -0.0282895 * x50 + 1.0099416 * y50 + 0.0210077 * z50;
    const double z = 0.0122982 * x50 - 0.0204830 * y50 + 1.3299098 * z50;
    const double linear[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                              -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                              0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    std::array<std::uint8_t, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double c = std::clamp(linear[i], 0.0, 1.0);
        const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(encoded * 255));
    }
    return out;
}

void put_index(std::uint8_t *row, std::uint32_t x, int bpp, unsigned index) {
    if (bpp == 4)
        row[x >> 1] |= static_cast<std::uint8_t>((index & 15U) << ((x & 1) ? 0 : 4));
    else if (bpp == 1)
        row[x >> 3] |= static_cast<std::uint8_t>((index & 1U) << (7 - (x & 7)));
    else
        row[x] = static_cast<std::uint8_t>(index);
}

void decode_samples(TiffFile &file, const TiffPlan &plan, const DecodeLimits &limits,
                    Bitmap &bitmap) {
    BandReader reader(file, plan, limits);
    SampleRow samples(plan);
    const std::uint32_t width = plan.info.width;
    const bool white_is_zero = plan.photometric == PHOTOMETRIC_MINISWHITE;
    const bool alpha = plan.alpha_sample >= 0;
    for (std::uint32_t y = 0; y < plan.info.height; ++y) {
        samples.set(reader, y);
        std::uint8_t *out = bitmap.row(static_cast<int>(y));
        std::uint8_t *alpha_row = alpha ? &bitmap.alpha[std::size_t{y} * width] : nullptr;
        switch (plan.kind) {
        case TiffKind::bilevel:
            if (plan.samples == 1 || plan.separate) {
                std::memcpy(out, reader.row(y, 0), bitmap.stride);
            } else {
                for (std::uint32_t x = 0; x < width; ++x)
                    put_index(out, x, 1, samples.raw(x, 0));
            }
            // 0 = white in the bitmap: min-is-black data is inverted.
            if (!white_is_zero)
                for (std::size_t i = 0; i < bitmap.stride; ++i)
                    out[i] = static_cast<std::uint8_t>(~out[i]);
            break;
        case TiffKind::grey:
            for (std::uint32_t x = 0; x < width; ++x) {
                if (plan.info.bits_per_pixel == 4) { // raw levels index a ramp
                    const unsigned v = samples.raw(x, 0);
                    put_index(out, x, 4, white_is_zero ? samples.max() - v : v);
                    continue;
                }
                unsigned v = samples.value(x, 0);
                if (white_is_zero)
                    v = 255 - v;
                if (alpha) {
                    const unsigned a = samples.value(x, plan.alpha_sample);
                    alpha_row[x] = static_cast<std::uint8_t>(a);
                    v = composite(v, a, plan.alpha_associated);
                }
                out[x] = static_cast<std::uint8_t>(v);
            }
            break;
        case TiffKind::palette:
            for (std::uint32_t x = 0; x < width; ++x)
                put_index(out, x, plan.info.bits_per_pixel, samples.raw(x, 0));
            break;
        case TiffKind::rgb:
        case TiffKind::cmyk:
        case TiffKind::lab:
            for (std::uint32_t x = 0; x < width; ++x) {
                unsigned r, g, b;
                if (plan.kind == TiffKind::rgb) {
                    r = samples.value(x, 0);
                    g = samples.value(x, 1);
                    b = samples.value(x, 2);
                } else if (plan.kind == TiffKind::cmyk) {
                    const unsigned k = 255 - samples.value(x, 3);
                    r = ((255 - samples.value(x, 0)) * k + 127) / 255;
                    g = ((255 - samples.value(x, 1)) * k + 127) / 255;
                    b = ((255 - samples.value(x, 2)) * k + 127) / 255;
                } else { // L* from 0 to 100, a* and b* signed bytes
                    const std::array<std::uint8_t, 3> rgb =
                        lab_to_srgb(samples.raw(x, 0) * (100.0 / 255.0),
                                    static_cast<std::int8_t>(samples.raw(x, 1)),
                                    static_cast<std::int8_t>(samples.raw(x, 2)));
                    r = rgb[0];
                    g = rgb[1];
                    b = rgb[2];
                }
                if (alpha) {
                    const unsigned a = samples.value(x, plan.alpha_sample);
                    alpha_row[x] = static_cast<std::uint8_t>(a);
                    r = composite(r, a, plan.alpha_associated);
                    g = composite(g, a, plan.alpha_associated);
                    b = composite(b, a, plan.alpha_associated);
                }
                out[3 * x] = static_cast<std::uint8_t>(r);
                out[3 * x + 1] = static_cast<std::uint8_t>(g);
                out[3 * x + 2] = static_cast<std::uint8_t>(b);
            }
            break;
        case TiffKind::rgba:
            break;
        }
    }
}

// YCbCr (subsampled or old-style JPEG) and CIELab through libtiff's RGBA interface, one
// band of whole strips or tile rows at a time, without libtiff's orientation flips.
struct RgbaImageEnd {
    void operator()(TIFFRGBAImage *image) const noexcept { TIFFRGBAImageEnd(image); }
};

void decode_rgba(TiffFile &file, const TiffPlan &plan, const DecodeLimits &limits, Bitmap &bitmap) {
    TIFF *tiff = file.get();
    char message[1024] = "";
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tiff, message))
        unsupported(std::string("the TIFF frame cannot be read: ") + message);
    if (!TIFFRGBAImageBegin(&image, tiff, 0, message))
        file.fail(message);
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.orientation = ORIENTATION_TOPLEFT;

    std::uint32_t band = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    const std::uint32_t width = plan.info.width;
    const std::uint32_t height = plan.info.height;
    band = std::clamp<std::uint32_t>(band, 1, height);
    if (std::uint64_t{width} * band * 4 > limits.max_bytes)
        throw ImageError(ImageErrc::too_large, "the TIFF frame's strips or tiles are too large");
    std::vector<std::uint32_t> raster(std::size_t{width} * band);
    const bool alpha = image.alpha != 0;
    if (alpha)
        bitmap.alpha.assign(std::size_t{width} * height, 255);
    for (std::uint32_t start = 0; start < height; start += band) {
        const std::uint32_t rows = std::min(band, height - start);
        image.row_offset = static_cast<int>(start);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), width, rows))
            file.fail("the TIFF frame could not be decoded");
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint8_t *out = bitmap.row(static_cast<int>(start + r));
            const std::uint32_t *in = &raster[std::size_t{r} * width];
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = in[x];
                unsigned red = TIFFGetR(p), green = TIFFGetG(p), blue = TIFFGetB(p);
                if (alpha) { // the interface hands out premultiplied colour
                    const unsigned a = TIFFGetA(p);
                    bitmap.alpha[std::size_t{start + r} * width + x] = static_cast<std::uint8_t>(a);
                    red = composite(red, a, true);
                    green = composite(green, a, true);
                    blue = composite(blue, a, true);
                }
                out[3 * x] = static_cast<std::uint8_t>(red);
                out[3 * x + 1] = static_cast<std::uint8_t>(green);
                out[3 * x + 2] = static_cast<std::uint8_t>(blue);
            }
        }
    }
}

// The coded strip of a single-strip G3/G4 bi-level frame, for copying into a PDF.
std::shared_ptr<const CcittSource> ccitt_source(TIFF *tiff, const TiffPlan &plan,
                                                const DecodeLimits &limits) {
    if (plan.kind != TiffKind::bilevel || plan.samples != 1 || TIFFIsTiled(tiff) ||
        TIFFNumberOfStrips(tiff) != 1)
        return nullptr;
    int k = 0;
    if (plan.compression == COMPRESSION_CCITTFAX4) {
        k = -1;
    } else if (plan.compression == COMPRESSION_CCITTFAX3) {
        std::uint32_t options = 0;
        TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &options);
        if (options & GROUP3OPT_UNCOMPRESSED)
            return nullptr;
        k = (options & GROUP3OPT_2DENCODING) ? 4 : 0;
    } else {
        return nullptr;
    }
    const std::uint64_t size = TIFFGetStrileByteCount(tiff, 0);
    if (size == 0 || size > limits.max_bytes)
        return nullptr;
    auto source = std::make_shared<CcittSource>();
    source->bytes.resize(static_cast<std::size_t>(size));
    const tmsize_t got =
        TIFFReadRawStrip(tiff, 0, source->bytes.data(), static_cast<tmsize_t>(size));
    if (got <= 0)
        return nullptr;
    source->bytes.resize(static_cast<std::size_t>(got));
    std::uint16_t fill_order = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fill_order);
    if (fill_order == FILLORDER_LSB2MSB)
        TIFFReverseBits(source->bytes.data(), got);
    source->width = static_cast<int>(plan.info.width);
    source->height = static_cast<int>(plan.info.height);
    source->k = k;
    source->black_is_1 = plan.photometric == PHOTOMETRIC_MINISBLACK;
    return source;
}

// Opens the file, counts its frames and selects `frame`.
int select_frame(TiffFile &file, int frame, const DecodeLimits &limits) {
    TIFF *tiff = file.get();
    const int errors_before = file.error_count();
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    // A directory chain that loops or points outside the file is a broken file.
    if (file.error_count() != errors_before)
        file.fail();
    if (file.chain_broken())
        throw ImageError(ImageErrc::corrupt, "the TIFF file's chain of frames loops");
    if (count == 0)
        file.fail("the TIFF file has no frames");
    if (count > limits.max_frames)
        throw ImageError(ImageErrc::too_large, "the TIFF file has more than " +
                                                   std::to_string(limits.max_frames) + " frames");
    if (frame < 0 || static_cast<tdir_t>(frame) >= count)
        throw ImageError(ImageErrc::no_such_frame,
                         "the TIFF file has no frame " + std::to_string(frame + 1));
    if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(frame)))
        file.fail("the TIFF frame could not be read");
    return static_cast<int>(count);
}

} // namespace

ImageInfo probe_tiff(ByteSource &source, int frame, const DecodeLimits &limits) {
    TiffFile file(source, limits);
    const int frames = select_frame(file, frame, limits);
    return plan_tiff(file, frame, frames, limits).info;
}

DecodedImage decode_tiff(ByteSource &source, int frame, const DecodeLimits &limits) {
    TiffFile file(source, limits);
    const int frames = select_frame(file, frame, limits);
    const TiffPlan plan = plan_tiff(file, frame, frames, limits);
    TIFF *tiff = file.get();
    if (plan.photometric == PHOTOMETRIC_YCBCR && plan.kind == TiffKind::rgb)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    DecodedImage image;
    image.info = plan.info;
    Bitmap &bitmap = image.bitmap;
    allocate_bitmap(bitmap, plan.info.width, plan.info.height, plan.info.bits_per_pixel,
                    plan.alpha_sample >= 0 && plan.kind != TiffKind::rgba);
    if (plan.kind == TiffKind::rgba)
        decode_rgba(file, plan, limits, bitmap);
    else
        decode_samples(file, plan, limits, bitmap);

    switch (plan.kind) {
    case TiffKind::bilevel:
        bitmap.palette = {{255, 255, 255}, {0, 0, 0}};
        bitmap.ccitt = ccitt_source(tiff, plan, limits);
        break;
    case TiffKind::grey:
        bitmap.palette =
            plan.info.bits_per_pixel == 4 ? grey_ramp(1U << plan.bits, 16) : grey_ramp(256, 256);
        break;
    case TiffKind::palette:
        bitmap.palette = colour_map(tiff, plan, file);
        // A black-and-white palette frame is a bi-level frame: same form as above.
        if (plan.info.bits_per_pixel == 1 && bitmap.palette[0] == PaletteEntry{0, 0, 0} &&
            bitmap.palette[1] == PaletteEntry{255, 255, 255}) {
            for (auto &byte : bitmap.pixels)
                byte = static_cast<std::uint8_t>(~byte);
            std::swap(bitmap.palette[0], bitmap.palette[1]);
        }
        break;
    default:
        break;
    }
    return image;
}

} // namespace imaging
