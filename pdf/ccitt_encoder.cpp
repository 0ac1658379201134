/*
 * Codes a one-bit bitmap as fax data by letting libtiff write a whole TIFF into memory and then
 * taking the coded strip back out undecoded. One MemoryFile serves both passes: the callbacks move
 * bytes between libtiff and its buffer, and the error handler leaves the first message there for
 * fail(). The writing handle must be gone before the buffer is opened for reading. The MemoryFile
 * must outlive each handle opened on it, since libtiff keeps its address.
 */
#include "pdf/ccitt_encoder.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tiffio.h>

#include "imaging/tiff_handles.hpp"
#include "imaging/tiff_library.hpp"
#include "pdf/status.hpp"

namespace pdf {

namespace {

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile {
    std::vector<std::uint8_t> data;
    std::uint64_t position = 0;
    std::string error;
};

// Gives what is left when more is asked for: with 10 bytes and position 8, a request for 4 copies
// 2, and the next one returns 0 as end of file.
tmsize_t memory_read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->position >= file->data.size())
        return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                           file->data.size() - file->position);
    std::memcpy(buffer, file->data.data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memory_write(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0)
        return -1;
    // Writes may overlap old data as well as extend it, because libtiff goes back to fill in
    // offsets. With 8 bytes held and position 6, writing 4 replaces the last two and grows the
    // buffer to 10.
    const auto end = file->position + static_cast<std::uint64_t>(size);
    if (end > file->data.size())
        file->data.resize(end);
    std::memcpy(file->data.data() + file->position, buffer, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->data.size();
    // Offsets are unsigned, so a step backwards arrives as a huge number and works by wrapping:
    // base 100 plus 2^64 - 8 gives 92. The position may lie past the end; a read there yields 0,
    // and a write fills the gap with zeros.
    file->position = base + offset;
    return file->position;
}

// Nothing is freed on closing: the caller owns the buffer and still needs the bytes afterwards.
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }
// Returning 0 declines memory mapping, so libtiff falls back to the read callback.
int memory_map(thandle_t, void**, toff_t*) { return 0; }
void memory_unmap(thandle_t, void*, toff_t) {}

int record_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* file = static_cast<MemoryFile*>(user_data);
    // Only the first message is kept, as later ones tend to be consequences of it. Text beyond 511
    // characters is cut off.
    if (file->error.empty())
        file->error = std::string(module != nullptr ? module : "libtiff") + ": " + text;
    // A nonzero result marks the error as handled, which keeps libtiff from passing it on to its
    // global handler.
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using imaging::TiffPtr;

TiffPtr open_memory(MemoryFile& file, const char* mode) {
    if (std::string reason; !imaging::tiff_library(reason))
        throw PdfError(Status::failed, "CCITT encoding failed: " + reason);
    imaging::TiffOptionsPtr options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), record_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
    // Reading has to start at the header, while the writing pass leaves the position wherever it
    // last wrote.
    file.position = 0;
    return TiffPtr(TIFFClientOpenExt("memory", mode, &file, memory_read, memory_write, memory_seek,
                                     memory_close, memory_size, memory_map, memory_unmap,
                                     options.get()));
}

[[noreturn]] void fail(const MemoryFile& file) {
    throw PdfError(Status::failed,
                   "CCITT encoding failed" + (file.error.empty() ? "" : ": " + file.error));
}

} // namespace

int k_parameter(CcittScheme scheme) {
    switch (scheme) {
    case CcittScheme::group3_1d:
        return 0;
    case CcittScheme::group3_2d:
        return 4;
    case CcittScheme::group4:
        break;
    }
    // Group 4 leaves the switch to get here, as would any value outside the enumeration.
    return -1;
}

std::vector<std::uint8_t> encode_ccitt(const imaging::Bitmap& bitmap, CcittScheme scheme,
                                       bool invert) {
    const auto width = static_cast<std::uint32_t>(bitmap.width);
    const auto height = static_cast<std::uint32_t>(bitmap.height);
    const std::size_t row_bytes = imaging::Bitmap::packed_stride(bitmap.width, 1);

    // Code the whole image as one strip through an in-memory TIFF...
    MemoryFile file;
    {
        TiffPtr tiff = open_memory(file, "w");
        if (!tiff)
            fail(file);
        TIFF* t = tiff.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Declares 0 as white, which makes a 1 bit black.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // The strip is handed out byte for byte, so the bit order chosen here is also the order of
        // the returned data.
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // With all rows in a single strip, strip 0 read back below is the complete image.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        if (scheme == CcittScheme::group4) {
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        } else {
            // The compression must be set before the Group 3 options, because libtiff knows that
            // tag only once the codec is chosen.
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                         scheme == CcittScheme::group3_2d ? GROUP3OPT_2DENCODING : 0);
        }
        std::vector<std::uint8_t> row(row_bytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            // Works on a copy: the bitmap is const, and libtiff takes a buffer it may change.
            std::memcpy(row.data(), bitmap.row(static_cast<int>(y)), row_bytes);
            if (invert)
                for (auto& byte : row)
                    byte = static_cast<std::uint8_t>(~byte);
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                fail(file);
        }
        if (!TIFFWriteDirectory(t))
            fail(file);
    }

    // ...and take the strip back as it was coded.
    TiffPtr tiff = open_memory(file, "r");
    if (!tiff)
        fail(file);
    const tmsize_t size = TIFFRawStripSize(tiff.get(), 0);
    // Covers both an error and an empty strip, so a successful call never returns empty data.
    if (size <= 0)
        fail(file);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(size));
    if (TIFFReadRawStrip(tiff.get(), 0, strip.data(), size) != size)
        fail(file);
    return strip;
}

} // namespace pdf
