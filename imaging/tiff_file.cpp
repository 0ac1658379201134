/*
 * Opens a TIFF through libtiff with callbacks that read from a ByteSource, and moves between its
 * directories. libtiff hands the TiffContext of the TiffFile back to the read, seek and size
 * callbacks, which work on the position kept there, and to the two handlers, which note the first
 * error and a looping chain for later questions. The ByteSource is only pointed to, so it must
 * outlive the TiffFile. select() remembers directory offsets as it walks the chain.
 */
#include "imaging/tiff_file.hpp"

#include "imaging/image_error.hpp"
#include "imaging/tiff_handles.hpp"
#include "imaging/tiff_library.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace imaging {

namespace {

// Only the first error is worded; later ones just raise the count, which a caller can compare
// before and after a libtiff call. Returning 1 keeps libtiff from passing the error on to the
// process-wide handler.
extern "C" int tiff_on_error(TIFF*, void* user, const char* module, const char* format,
                             va_list args) {
    auto* context = static_cast<TiffContext*>(user);
    if (context->errors++ == 0) {
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        // libtiff's words follow ours.
        std::snprintf(context->message, sizeof context->message,
                      "the TIFF data cannot be decoded (%s%s%s)", module ? module : "",
                      module ? ": " : "", text);
    }
    return 1;
}

// libtiff only warns when the directory chain loops, and stops counting there.
extern "C" int tiff_on_warning(TIFF*, void* user, const char* module, const char*, va_list) {
    auto* context = static_cast<TiffContext*>(user);
    if (module && (std::strcmp(module, "_TIFFCheckDirNumberAndOffset") == 0 ||
                   std::strcmp(module, "TIFFAdvanceDirectory") == 0))
        context->chain_broken = true;
    return 1;
}

extern "C" void tiff_silent(const char*, const char*, va_list) {}

extern "C" tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t count) {
    auto* context = static_cast<TiffContext*>(handle);
    if (count < 0)
        return -1;
    // The position moves by what was really read, so a short read leaves it where the next one
    // must start.
    const std::ptrdiff_t got =
        context->source->read_at(context->position, out, static_cast<std::size_t>(count));
    if (got > 0)
        context->position += static_cast<std::uint64_t>(got);
    return got;
}

extern "C" tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }

extern "C" toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* context = static_cast<TiffContext*>(handle);
    switch (whence) {
    case SEEK_SET:
        context->position = offset;
        break;
    case SEEK_CUR:
        // toff_t is unsigned, so a step back arrives as a huge number and the sum wraps to the
        // right place: 100 plus the unsigned form of -20 gives 80.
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

extern "C" int tiff_close(thandle_t) { return 0; }
extern "C" toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffContext*>(handle)->source->size();
}
extern "C" int tiff_map(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiff_unmap(thandle_t, void*, toff_t) {}

} // namespace

TiffFile::TiffFile(ByteSource& source, const DecodeLimits& limits) {
    if (std::string reason; !tiff_library(reason))
        throw ImageError(ImageErrc::unsupported, reason);
    // Codecs that still use libtiff's process-wide handlers must not print either.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(tiff_silent);
        TIFFSetWarningHandler(tiff_silent);
    });
    context_.source = &source;
    const TiffOptionsPtr options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_on_error, &context_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_on_warning, &context_);
    // The cap of 2^62 keeps the limit positive once it becomes a signed tmsize_t.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(),
        static_cast<tmsize_t>(std::min<std::uint64_t>(limits.max_bytes, 1ULL << 62)));
    // In the mode, r stands for reading and m turns memory mapping off, so the data comes through
    // tiff_read.
    tiff_ = TIFFClientOpenExt("image", "rm", &context_, tiff_read, tiff_write, tiff_seek,
                              tiff_close, tiff_size, tiff_map, tiff_unmap, options.get());
    if (!tiff_)
        fail();
}

TiffFile::~TiffFile() { TIFFClose(tiff_); }

bool TiffFile::select(int frame) {
    if (frame < 0)
        return false;
    const auto wanted = static_cast<std::size_t>(frame);
    // TIFFSetDirectory walks the chain from its start every time; a known offset goes straight
    // to the directory.
    if (wanted < offsets_.size())
        return TIFFSetSubDirectory(tiff_, offsets_[wanted]) != 0;
    if (offsets_.empty()) {
        if (!TIFFSetDirectory(tiff_, 0))
            return false;
        offsets_.push_back(TIFFCurrentDirOffset(tiff_));
    } else if (TIFFCurrentDirOffset(tiff_) != offsets_.back() &&
               !TIFFSetSubDirectory(tiff_, offsets_.back())) {
        return false;
    }
    // With the offsets of frames 0 and 1 known, a call for frame 4 starts at frame 1 and reads
    // three directories, noting each offset.
    while (offsets_.size() <= wanted) {
        // A directory on the way that cannot be read whole does not keep the later ones out.
        if (!TIFFReadDirectory(tiff_))
            return TIFFSetDirectory(tiff_, static_cast<tdir_t>(frame)) != 0;
        offsets_.push_back(TIFFCurrentDirOffset(tiff_));
    }
    return true;
}

} // namespace imaging
