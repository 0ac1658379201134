#include "imaging/tiff_decoder.hpp"

#include "imaging/image_error.hpp"
#include "imaging/pixel_layout.hpp"
#include "imaging/tiff_file.hpp"
#include "imaging/tiff_plan.hpp"
#include "imaging/tiff_samples.hpp"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace imaging {

namespace {

// A colour value with its alpha composited onto white; associated alpha means the colour
// was already multiplied by it.
std::uint8_t composite(unsigned value, unsigned alpha, bool associated) {
    if (associated)
        return static_cast<std::uint8_t>(std::min(255U, value + (255U - alpha)));
    return over_white(value, alpha);
}

std::vector<PaletteEntry> colour_map(TIFF* tiff, const TiffPlan& plan, TiffFile& file) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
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

// The palette of a grey or palette frame (a bi-level one's is set where it is decoded).
std::vector<PaletteEntry> frame_palette(TiffFile& file, const TiffPlan& plan) {
    if (plan.kind == TiffKind::grey)
        return plan.info.bits_per_pixel == 4 ? grey_ramp(1U << plan.bits, 16) : grey_ramp(256, 256);
    if (plan.kind == TiffKind::palette)
        return colour_map(file.get(), plan, file);
    return {};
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

// Row y into `out` (`stride` bytes, all 0) and, for a frame with alpha, its opacity into
// `alpha_row`. Rows are read in order.
void decode_row(BandReader& reader, SampleRow& samples, const TiffPlan& plan, std::uint32_t y,
                std::uint8_t* out, std::size_t stride, std::uint8_t* alpha_row) {
    const std::uint32_t width = plan.info.width;
    const bool white_is_zero = plan.photometric == PHOTOMETRIC_MINISWHITE;
    const bool alpha = alpha_row != nullptr;
    samples.set(reader, y);
    switch (plan.kind) {
    case TiffKind::bilevel:
        if (plan.samples == 1 || plan.separate) {
            std::memcpy(out, reader.row(y, 0), stride);
        } else {
            for (std::uint32_t x = 0; x < width; ++x)
                put_index(out, x, 1, samples.raw(x, 0));
        }
        // 0 = white in the bitmap: min-is-black data is inverted.
        if (!white_is_zero)
            for (std::size_t i = 0; i < stride; ++i)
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

void decode_samples(TiffFile& file, const TiffPlan& plan, const DecodeLimits& limits,
                    Bitmap& bitmap) {
    BandReader reader(file, plan, limits);
    SampleRow samples(plan);
    const std::size_t width = plan.info.width;
    const bool alpha = plan.alpha_sample >= 0;
    for (std::uint32_t y = 0; y < plan.info.height; ++y)
        decode_row(reader, samples, plan, y, bitmap.row(static_cast<int>(y)), bitmap.stride,
                   alpha ? &bitmap.alpha[y * width] : nullptr);
}

// YCbCr (subsampled or old-style JPEG) and CIELab through libtiff's RGBA interface, one
// band of whole strips or tile rows at a time, without libtiff's orientation flips.
struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const noexcept { TIFFRGBAImageEnd(image); }
};

void decode_rgba(TiffFile& file, const TiffPlan& plan, const DecodeLimits& limits, Bitmap& bitmap) {
    TIFF* tiff = file.get();
    char message[1024] = "";
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tiff, message))
        throw ImageError(ImageErrc::unsupported,
                         std::string("the TIFF frame cannot be read: ") + message);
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
            std::uint8_t* out = bitmap.row(static_cast<int>(start + r));
            const std::uint32_t* in = &raster[std::size_t{r} * width];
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

bool bit_at(const std::vector<std::uint8_t>& bytes, std::size_t bit) {
    return (bytes[bit / 8] >> (7 - bit % 8)) & 1U;
}

// True when the G3 data starts with an EOL code (eleven or more zeros, fill included, and a 1).
bool starts_with_eol(const std::vector<std::uint8_t>& bytes) {
    std::size_t zeros = 0;
    while (zeros < bytes.size() * 8 && !bit_at(bytes, zeros))
        ++zeros;
    return zeros >= 11 && zeros < bytes.size() * 8;
}

// True when the G3 data ends with an EOL code (with or without its 2D tag bit, fill after
// it): the end of a block (RTC), after which a reader would stop. No run of codes holds
// eleven zeros, so only an EOL ends that way.
bool ends_with_eol(const std::vector<std::uint8_t>& bytes) {
    std::size_t end = bytes.size() * 8;
    while (end > 0 && !bit_at(bytes, end - 1))
        --end;
    auto zeros_before = [&](std::size_t bit) {
        std::size_t count = 0;
        while (bit > 0 && !bit_at(bytes, bit - 1)) {
            --bit;
            ++count;
        }
        return count;
    };
    if (end == 0)
        return false;
    if (zeros_before(end - 1) >= 11)
        return true;
    return end >= 2 && bit_at(bytes, end - 2) && zeros_before(end - 2) >= 11;
}

// The coded strips of a G3/G4 bi-level frame, joined into one stream for copying into a
// PDF. G4 strips each end the coding and cannot be joined, so G4 needs a single strip; G3
// strips join when each after the first begins with an EOL and none but the last ends the
// block. nullptr when the frame's data cannot be copied.
std::shared_ptr<const CcittSource> ccitt_source(TIFF* tiff, const TiffPlan& plan,
                                                const DecodeLimits& limits) {
    if (plan.kind != TiffKind::bilevel || plan.samples != 1 || TIFFIsTiled(tiff))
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
    const std::uint32_t strips = TIFFNumberOfStrips(tiff);
    if (strips == 0 || (strips > 1 && k < 0))
        return nullptr;
    std::uint64_t total = 0;
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const std::uint64_t size = TIFFGetStrileByteCount(tiff, strip);
        if (size == 0 || size > limits.max_bytes - total)
            return nullptr;
        total += size;
    }
    std::uint16_t fill_order = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fill_order);

    auto source = std::make_shared<CcittSource>();
    source->bytes.reserve(static_cast<std::size_t>(total));
    std::vector<std::uint8_t> strip_bytes;
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const auto size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tiff, strip));
        std::vector<std::uint8_t>& out = strips == 1 ? source->bytes : strip_bytes;
        out.resize(static_cast<std::size_t>(size));
        const tmsize_t got = TIFFReadRawStrip(tiff, strip, out.data(), size);
        if (got <= 0)
            return nullptr;
        out.resize(static_cast<std::size_t>(got));
        if (fill_order == FILLORDER_LSB2MSB)
            TIFFReverseBits(out.data(), got);
        if (strips == 1)
            break;
        if ((strip > 0 && !starts_with_eol(out)) || (strip + 1 < strips && ends_with_eol(out)))
            return nullptr;
        source->bytes.insert(source->bytes.end(), out.begin(), out.end());
    }
    source->width = static_cast<int>(plan.info.width);
    source->height = static_cast<int>(plan.info.height);
    source->k = k;
    source->black_is_1 = plan.photometric == PHOTOMETRIC_MINISBLACK;
    return source;
}

ImageInfo probe_frame(TiffFile& file, int frame, const DecodeLimits& limits) {
    const int frames = select_frame(file, frame, limits);
    return plan_tiff(file, frame, frames, limits).info;
}

DecodedImage decode_frame(TiffFile& file, int frame, const DecodeLimits& limits);

// --- Files kept open between calls ---------------------------------------------------------

// What makes a kept file the one a path names now, under the same limits.
struct KeptKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t max_bytes = 0;
    std::uint32_t max_frames = 0;
    bool operator==(const KeptKey&) const = default;
};

struct KeptTiff {
    std::optional<KeptKey> key; // none: the file cannot be kept
    std::unique_ptr<FileSource> source;
    std::unique_ptr<TiffFile> file; // reads `source`, so it goes first
};

constexpr std::size_t kept_files = 2;
std::mutex kept_mutex;
std::vector<KeptTiff> kept; // most recently used first

std::optional<KeptKey> key_of(const std::string& path, const DecodeLimits& limits) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return KeptKey{
        info.st_dev,      info.st_ino,
        info.st_size,     std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
        limits.max_bytes, limits.max_frames};
}

// The kept file for `path`, taken out of the store (so one caller at a time uses it), or the
// file opened anew.
KeptTiff take_kept(const std::string& path, const DecodeLimits& limits) {
    KeptTiff tiff;
    tiff.key = key_of(path, limits);
    if (tiff.key) {
        const std::lock_guard lock(kept_mutex);
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&](const KeptTiff& k) { return k.key == tiff.key; });
        if (found != kept.end()) {
            tiff = std::move(*found);
            kept.erase(found);
            return tiff;
        }
    }
    tiff.source = std::make_unique<FileSource>(path);
    // The file may have changed between the look and the opening: it is kept only if not.
    if (tiff.key && static_cast<std::uint64_t>(tiff.key->size) != tiff.source->size())
        tiff.key.reset();
    tiff.file = std::make_unique<TiffFile>(*tiff.source, limits);
    return tiff;
}

// Keeps a file whose call went well; one that reported errors is closed, so that no message
// of one frame reaches another's.
void keep(KeptTiff tiff) {
    if (!tiff.key || tiff.file->error_count() != 0)
        return;
    KeptTiff dropped;
    const std::lock_guard lock(kept_mutex);
    kept.insert(kept.begin(), std::move(tiff));
    if (kept.size() > kept_files) {
        dropped = std::move(kept.back()); // closed outside the lock
        kept.pop_back();
    }
}

} // namespace

ImageInfo probe_tiff(ByteSource& source, int frame, const DecodeLimits& limits) {
    TiffFile file(source, limits);
    return probe_frame(file, frame, limits);
}

DecodedImage decode_tiff(ByteSource& source, int frame, const DecodeLimits& limits) {
    TiffFile file(source, limits);
    return decode_frame(file, frame, limits);
}

bool tiff_file_is_kept(const std::string& path, const DecodeLimits& limits) {
    {
        // Nothing kept (a job without TIFF files): no look at the file is needed.
        const std::lock_guard lock(kept_mutex);
        if (kept.empty())
            return false;
    }
    const std::optional<KeptKey> key = key_of(path, limits);
    if (!key)
        return false;
    const std::lock_guard lock(kept_mutex);
    return std::any_of(kept.begin(), kept.end(), [&](const KeptTiff& k) { return k.key == key; });
}

ImageInfo probe_tiff_file(const std::string& path, int frame, const DecodeLimits& limits) {
    KeptTiff tiff = take_kept(path, limits);
    ImageInfo info = probe_frame(*tiff.file, frame, limits);
    keep(std::move(tiff));
    return info;
}

DecodedImage decode_tiff_file(const std::string& path, int frame, const DecodeLimits& limits) {
    KeptTiff tiff = take_kept(path, limits);
    DecodedImage image = decode_frame(*tiff.file, frame, limits);
    keep(std::move(tiff));
    return image;
}

namespace {

DecodedImage decode_frame(TiffFile& file, int frame, const DecodeLimits& limits) {
    const int frames = select_frame(file, frame, limits);
    const TiffPlan plan = plan_tiff(file, frame, frames, limits);
    TIFF* tiff = file.get();
    if (plan.photometric == PHOTOMETRIC_YCBCR && plan.kind == TiffKind::rgb)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    DecodedImage image;
    image.info = plan.info;
    Bitmap& bitmap = image.bitmap;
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
        bitmap.palette = frame_palette(file, plan);
        break;
    case TiffKind::palette:
        bitmap.palette = frame_palette(file, plan);
        // A black-and-white palette frame is a bi-level frame: same form as above.
        if (plan.info.bits_per_pixel == 1 && bitmap.palette[0] == PaletteEntry{0, 0, 0} &&
            bitmap.palette[1] == PaletteEntry{255, 255, 255}) {
            for (auto& byte : bitmap.pixels)
                byte = static_cast<std::uint8_t>(~byte);
            std::swap(bitmap.palette[0], bitmap.palette[1]);
        }
        break;
    default:
        break;
    }
    return image;
}

std::optional<DecodedImage> read_coded_frame(TiffFile& file, int frame, int ccitt_k,
                                             const DecodeLimits& limits) {
    const int frames = select_frame(file, frame, limits);
    const TiffPlan plan = plan_tiff(file, frame, frames, limits);
    if (plan.kind != TiffKind::bilevel)
        return std::nullopt;
    auto ccitt = ccitt_source(file.get(), plan, limits);
    // G3 two-dimensional data suits any positive K: readers follow each row's own tag.
    if (!ccitt || (ccitt->k > 0 ? ccitt_k <= 0 : ccitt->k != ccitt_k))
        return std::nullopt;
    DecodedImage image = coded_frame(plan.info);
    image.bitmap.palette = {{255, 255, 255}, {0, 0, 0}};
    image.bitmap.ccitt = std::move(ccitt);
    return image;
}

// The rows of a frame whose samples the kit reads itself, one band of strips or tiles at a
// time. The file is opened anew: a frame this large is read once, by its page.
class TiffRows final : public FrameRows {
public:
    TiffRows(const std::string& path, const DecodeLimits& limits)
        : source_(path), file_(source_, limits) {}

    // False when the frame is not one read by rows.
    bool open(int frame, const DecodeLimits& limits) {
        const int frames = select_frame(file_, frame, limits);
        plan_ = plan_tiff(file_, frame, frames, limits);
        const bool by_rows = plan_.kind == TiffKind::grey || plan_.kind == TiffKind::palette ||
                             plan_.kind == TiffKind::rgb || plan_.kind == TiffKind::cmyk ||
                             plan_.kind == TiffKind::lab;
        if (!by_rows || plan_.alpha_sample >= 0 || plan_.info.bits_per_pixel == 1)
            return false;
        if (plan_.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(file_.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        info_ = plan_.info;
        layout_.width = static_cast<int>(info_.width);
        layout_.height = static_cast<int>(info_.height);
        layout_.bits_per_pixel = info_.bits_per_pixel;
        layout_.stride = Bitmap::packed_stride(layout_.width, layout_.bits_per_pixel);
        layout_.palette = frame_palette(file_, plan_);
        reader_.emplace(file_, plan_, limits);
        samples_.emplace(plan_);
        row_.resize(layout_.stride);
        return true;
    }

    const std::uint8_t* next_row() override {
        if (next_ >= info_.height)
            throw ImageError(ImageErrc::corrupt, "the TIFF frame has no more rows");
        std::fill(row_.begin(), row_.end(), std::uint8_t{0});
        decode_row(*reader_, *samples_, plan_, next_++, row_.data(), row_.size(), nullptr);
        return row_.data();
    }

private:
    FileSource source_;
    TiffFile file_; // reads `source_`
    TiffPlan plan_;
    std::optional<BandReader> reader_; // holds `plan_`
    std::optional<SampleRow> samples_;
    std::vector<std::uint8_t> row_;
    std::uint32_t next_ = 0;
};

} // namespace

std::optional<DecodedImage> read_coded_tiff(ByteSource& source, int frame, int ccitt_k,
                                            const DecodeLimits& limits) {
    TiffFile file(source, limits);
    return read_coded_frame(file, frame, ccitt_k, limits);
}

std::optional<DecodedImage> read_coded_tiff_file(const std::string& path, int frame, int ccitt_k,
                                                 const DecodeLimits& limits) {
    KeptTiff tiff = take_kept(path, limits);
    std::optional<DecodedImage> image = read_coded_frame(*tiff.file, frame, ccitt_k, limits);
    keep(std::move(tiff));
    return image;
}

std::unique_ptr<FrameRows> open_tiff_rows(const std::string& path, int frame,
                                          const DecodeLimits& limits) {
    auto rows = std::make_unique<TiffRows>(path, limits);
    if (!rows->open(frame, limits))
        return nullptr;
    return rows;
}

} // namespace imaging
