/*
 * Chooses a frame of a TIFF file and works out from its tags how it is to be decoded.
 * select_frame() counts and checks the frames and makes the wanted directory current; plan_tiff()
 * then reads the tags of that current directory, so it has to come second and takes the count the
 * first one returned. The plan settles the layout, the alpha sample, the kind of decoding and the
 * output depth, and frames that do not fit are refused with an ImageError before any pixels are
 * decoded.
 */
#include "imaging/tiff_plan.hpp"

#include "imaging/image_error.hpp"
#include "imaging/image_type.hpp"
#include "imaging/pixel_layout.hpp"

#include <algorithm>
#include <string>

namespace imaging {

namespace {

// A scheme must pass twice: it has to be in this list and the loaded libtiff must have its codec.
// One outside the list is refused even if libtiff could decode it.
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
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
    case COMPRESSION_WEBP:
        return TIFFIsCODECConfigured(compression) != 0;
    default:
        return false;
    }
}

// Returns 0 when the file gives no absolute resolution. A value per centimetre is converted first:
// 118.11 becomes about 300 dpi.
double tiff_dpi(TIFF* tiff, bool vertical) {
    float resolution = 0;
    if (!TIFFGetField(tiff, vertical ? TIFFTAG_YRESOLUTION : TIFFTAG_XRESOLUTION, &resolution))
        return 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    switch (unit) {
    case RESUNIT_INCH:
        return usable_dpi(resolution);
    case RESUNIT_CENTIMETER:
        return usable_dpi(resolution * 2.54);
    default: // no absolute unit: an aspect ratio only
        return 0;
    }
}

// Being noreturn, it lets the switches below end a refused case without a break or a value.
[[noreturn]] void unsupported(const std::string& what) {
    throw ImageError(ImageErrc::unsupported, what);
}

// Refuses a frame whose strips or tiles hold less data than its compression needs for the
// size it claims. Codings without a fixed ceiling are left to the decoding limits.
void check_coded_frame(TiffFile& file, const TiffPlan& plan) {
    TIFF* tiff = file.get();
    const std::uint64_t width = plan.info.width;
    const std::uint64_t height = plan.info.height;
    // Subsampled colour-difference samples may be fewer: only the luma counts for YCbCr.
    const std::uint64_t samples = plan.photometric == PHOTOMETRIC_YCBCR ? 1 : plan.samples;
    // Rows are padded to whole bytes, so the division comes before the height: 10 one-bit pixels
    // take (10 + 7) / 8 = 2 bytes, and 3 such rows take 6.
    const std::uint64_t sample_bytes = (width * samples * plan.bits + 7) / 8 * height;
    std::uint64_t needed = sample_bytes;
    std::uint64_t ratio = 0;
    switch (plan.compression) {
    case COMPRESSION_NONE:
        ratio = uncompressed_ratio;
        break;
    case COMPRESSION_PACKBITS:
        ratio = packbits_ratio;
        break;
    case COMPRESSION_LZW:
        ratio = lzw_ratio;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        ratio = deflate_ratio;
        break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        // JPEG is measured in pixels, not sample bytes, because its ratio is pixels per byte; the
        // fax codings below count rows for the same reason. needed and ratio must always be in
        // matching units.
        needed = width * height;
        ratio = jpeg_pixels_per_byte;
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        needed = height;
        ratio = fax_rows_per_byte;
        break;
    default:
        return;
    }

    // The data is what the strips or tiles hold, and never more than the file.
    std::uint64_t coded = file.size();
    std::uint64_t* counts = nullptr;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    // The array belongs to libtiff and describes the current directory, so it is neither freed nor
    // kept. Without it the size of the whole file stands in.
    if (TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) &&
        counts) {
        const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        std::uint64_t sum = 0;
        // Each count is capped at the file size and the loop ends once the sum reaches it, so
        // false counts cannot overflow the sum. In a file of 1000 bytes, counts of 600 and 700 add
        // up to 1300, which is then cut to 1000.
        for (std::uint32_t i = 0; i < pieces && sum < coded; ++i)
            sum += std::min(counts[i], coded);
        coded = std::min(sum, coded);
    }
    check_coded_size(coded, needed, ratio, "TIFF", width, height);
}

} // namespace

TiffPlan plan_tiff(TiffFile& file, int frame, int frames, const DecodeLimits& limits) {
    TIFF* tiff = file.get();
    TiffPlan plan;
    plan.info.type = image_type_tiff;
    plan.info.frames = frames;
    plan.info.frame = frame;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // libtiff writes through untyped pointers, so the size is read into exact uint32_t variables
    // before it goes into the plan.
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        file.fail("the TIFF frame has no size");
    plan.info.width = width;
    plan.info.height = height;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    // These tags may be absent: the defaults are one sample of 1 bit, uncompressed, contiguous and
    // unsigned.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &plan.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &plan.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &plan.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sample_format);
    plan.separate = planar == PLANARCONFIG_SEPARATE;
    // The plain getter is used because a missing tag must be noticed here.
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
    std::uint16_t* extra_types = nullptr;
    // Counts the samples that carry colour; any beyond them are extra samples, among which alpha
    // is looked for.
    int colour_samples = 1;
    switch (plan.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_LOGL:
        colour_samples = 1;
        break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_LOGLUV:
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
    // The alpha index below and the choice of kind rely on the colour samples being there: RGB
    // with 2 samples stops here.
    if (plan.samples < colour_samples)
        file.fail("the TIFF frame has fewer samples than its colour space needs");
    plan.colour_samples = colour_samples;
    // Extra samples follow the colour ones, so in a 4-sample RGB frame the first has index 3 + 0 =
    // 3. Extra samples of another type are passed over.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types)) {
        for (int i = 0; i < extra_count; ++i) {
            const int index = colour_samples + i;
            // The tag may list more extras than a pixel has samples; those must not become an
            // alpha index.
            if (index >= plan.samples)
                break;
            if (extra_types[i] == EXTRASAMPLE_ASSOCALPHA ||
                extra_types[i] == EXTRASAMPLE_UNASSALPHA) {
                plan.alpha_sample = index;
                // Associated alpha means the colours are already multiplied by it, so compositing
                // has to treat the two types differently.
                plan.alpha_associated = extra_types[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
    }

    switch (plan.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        // One-bit grey with alpha cannot stay at 1 bit, since blending yields shades between black
        // and white; it becomes 8-bit grey.
        if (plan.bits == 1 && plan.alpha_sample < 0) {
            plan.kind = TiffKind::bilevel;
            plan.info.bits_per_pixel = 1;
        } else {
            plan.kind = TiffKind::grey;
            // Without alpha, 2 to 4 bits give a 4-bit image; deeper samples, up to 16 bits, or any
            // alpha give 8.
            plan.info.bits_per_pixel = (plan.bits <= 4 && plan.alpha_sample < 0) ? 4 : 8;
        }
        break;
    case PHOTOMETRIC_PALETTE:
        if (plan.bits > 8)
            unsupported("the TIFF frame has a palette of more than 256 colours");
        plan.kind = TiffKind::palette;
        // Depths in between go up to the next output depth: 2 bits become 4, and 5 bits become 8.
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
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        // Luminance in high dynamic range: libtiff's RGBA reader maps it to 8-bit colour.
        plan.kind = TiffKind::rgba;
        plan.info.bits_per_pixel = 24;
        break;
    case PHOTOMETRIC_CIELAB:
        plan.kind = TiffKind::lab;
        plan.info.bits_per_pixel = 24;
        if (plan.bits != 8)
            unsupported("the TIFF frame's CIELab samples are not 8-bit");
        break;
    // The first switch has already refused unknown photometrics, so only YCbCr can arrive here.
    default: // YCbCr
        plan.info.bits_per_pixel = 24;
        // The shortcut needs new-style JPEG with contiguous 8-bit samples; other YCbCr, old-style
        // JPEG included, goes to the RGBA reader.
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
    // Needs the output depth and alpha settled above, and refuses an oversized frame before its
    // strip or tile byte counts are fetched.
    check_image_size(limits, width, height, plan.info.bits_per_pixel,
                     plan.alpha_sample >= 0 ? 1 : 0);
    check_coded_frame(file, plan);
    return plan;
}

// Makes the frame current and returns the file's frame count. The count is made on the first call
// for a file and is stored only after all its checks have passed.
int select_frame(TiffFile& file, int frame, const DecodeLimits& limits) {
    if (file.counted_frames() < 0) {
        TIFF* tiff = file.get();
        // Earlier errors on this handle must not condemn the chain, so only those raised while
        // counting matter.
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
                                                       std::to_string(limits.max_frames) +
                                                       " frames");
        file.set_counted_frames(static_cast<int>(count));
    }
    const int count = file.counted_frames();
    // Frames are counted from 0 but named from 1 in the message: index 5 in a file of 5 frames is
    // reported as frame 6.
    if (frame < 0 || frame >= count)
        throw ImageError(ImageErrc::no_such_frame,
                         "the TIFF file has no frame " + std::to_string(frame + 1));
    if (!file.select(frame))
        file.fail("the TIFF frame could not be read");
    return count;
}

} // namespace imaging
