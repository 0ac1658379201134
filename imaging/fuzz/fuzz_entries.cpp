/*
 * Runs one input through a decoder twice, as a probe and then as a full decode, and aborts when
 * the two disagree or the bitmap's buffers do not fit its stated size. The per-format functions
 * differ in the callables they hand to run, which sets up the source and limits and decides which
 * exceptions count as normal rejections. The lookup at the end turns a format name into one of
 * these functions.
 */
#include "imaging/fuzz/fuzz_entries.hpp"

#include "imaging/bmp_decoder.hpp"
#include "imaging/image_error.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "imaging/png_decoder.hpp"
#include "imaging/tiff_decoder.hpp"

#include <cstdlib>
#include <new>

namespace imaging::fuzz {

namespace {

// Small enough that a fuzzer's memory limit is never the finding.
DecodeLimits fuzz_limits() {
    DecodeLimits limits;
    // 1 << 21 is 2,097,152 pixels, for example 2048 by 1024.
    limits.max_pixels = 1U << 21;
    limits.max_bytes = 64U << 20;
    limits.max_frames = 64;
    limits.max_file_bytes = 64U << 20;
    return limits;
}

// A decoded image must describe itself consistently; anything else is a decoder fault.
void check(const ImageInfo& probed, const DecodedImage& image) {
    const Bitmap& b = image.bitmap;
    // Alpha, when present, holds one byte per pixel without row padding: 5 by 3 needs 15. A
    // palette must be full-sized, so 4 bits per pixel need 1 << 4 = 16 entries.
    const bool consistent =
        probed == image.info && b.width == static_cast<int>(image.info.width) &&
        b.height == static_cast<int>(image.info.height) &&
        b.bits_per_pixel == image.info.bits_per_pixel &&
        b.stride == Bitmap::packed_stride(b.width, b.bits_per_pixel) &&
        b.pixels.size() == b.stride * static_cast<std::size_t>(b.height) &&
        (b.alpha.empty() || b.alpha.size() == static_cast<std::size_t>(b.width) * b.height) &&
        (b.bits_per_pixel == 24 ? b.palette.empty()
                                : b.palette.size() == (std::size_t{1} << b.bits_per_pixel));
    // Aborting, unlike throwing an ImageError, cannot be swallowed by the handlers in run.
    if (!consistent)
        std::abort();
}

template <typename Probe, typename Decode>
int run(const std::uint8_t* data, std::size_t size, Probe probe, Decode decode) {
    MemorySource source({data, size});
    const DecodeLimits limits = fuzz_limits();
    try {
        // A probe that throws skips the decode, so check always compares results from the same
        // source and limits.
        const ImageInfo info = probe(source, limits);
        check(info, decode(source, limits));
    } catch (const ImageError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

} // namespace

int fuzz_bmp(const std::uint8_t* data, std::size_t size) {
    return run(data, size, probe_bmp, decode_bmp);
}

int fuzz_png(const std::uint8_t* data, std::size_t size) {
    return run(data, size, probe_png,
               [](ByteSource& s, const DecodeLimits& l) { return decode_png(s, l); });
}

int fuzz_jpeg(const std::uint8_t* data, std::size_t size) {
    return run(data, size, probe_jpeg, decode_jpeg);
}

int fuzz_tiff(const std::uint8_t* data, std::size_t size) {
    // The first frame, then the later ones the probe reports (a few at most).
    int frames = 1;
    // Starting at one frame lets frame 0 run before the count is known; the probe then updates it
    // through the reference capture. A file of 10 frames stops after frame 3, and if the first
    // probe throws, the count stays 1 and the loop ends.
    for (int frame = 0; frame < frames && frame < 4; ++frame) {
        run(
            data, size,
            [&](ByteSource& s, const DecodeLimits& l) {
                ImageInfo info = probe_tiff(s, frame, l);
                frames = info.frames;
                return info;
            },
            [&](ByteSource& s, const DecodeLimits& l) { return decode_tiff(s, frame, l); });
    }
    return 0;
}

FuzzEntry fuzz_entry(std::string_view name) {
    if (name == "bmp")
        return fuzz_bmp;
    if (name == "png")
        return fuzz_png;
    if (name == "jpeg")
        return fuzz_jpeg;
    if (name == "tiff")
        return fuzz_tiff;
    return nullptr;
}

} // namespace imaging::fuzz
