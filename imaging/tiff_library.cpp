/*
 * Loads libtiff at run time and defines the libtiff functions the program calls as thin forwarders
 * into it. One macro list names the functions to look up; it is expanded once into a table of
 * pointers and once into the lookups that fill it, and the forwarders call through that table by
 * way of tiff(). They do not check whether loading worked, so tiff_library() has to return true
 * before the first of them is called. The variadic functions go through libtiff's va_list
 * variants.
 */
#include "imaging/tiff_library.hpp"

#include "platform/shared_library.hpp"

#include <tiffio.h>

#include <cstdarg>

namespace imaging {

namespace {

// A name here gives both a field in TiffFunctions and a lookup in bind(), so the two cannot drift
// apart. A further libtiff function needs an entry here and a forwarder below; a forwarder without
// its entry does not compile, because the table has no such field.
#define IMAGING_TIFF_FUNCTIONS(X)                                                                  \
    X(TIFFClientOpenExt)                                                                           \
    X(TIFFClose)                                                                                   \
    X(TIFFComputeStrip)                                                                            \
    X(TIFFComputeTile)                                                                             \
    X(TIFFCurrentDirOffset)                                                                        \
    X(TIFFGetStrileByteCount)                                                                      \
    X(TIFFIsCODECConfigured)                                                                       \
    X(TIFFIsTiled)                                                                                 \
    X(TIFFNumberOfDirectories)                                                                     \
    X(TIFFNumberOfStrips)                                                                          \
    X(TIFFNumberOfTiles)                                                                           \
    X(TIFFOpenOptionsAlloc)                                                                        \
    X(TIFFOpenOptionsFree)                                                                         \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                          \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                         \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                        \
    X(TIFFRGBAImageBegin)                                                                          \
    X(TIFFRGBAImageEnd)                                                                            \
    X(TIFFRGBAImageGet)                                                                            \
    X(TIFFRGBAImageOK)                                                                             \
    X(TIFFRawStripSize)                                                                            \
    X(TIFFReadDirectory)                                                                           \
    X(TIFFReadEncodedStrip)                                                                        \
    X(TIFFReadEncodedTile)                                                                         \
    X(TIFFReadRawStrip)                                                                            \
    X(TIFFReverseBits)                                                                             \
    X(TIFFScanlineSize64)                                                                          \
    X(TIFFSetDirectory)                                                                            \
    X(TIFFSetErrorHandler)                                                                         \
    X(TIFFSetSubDirectory)                                                                         \
    X(TIFFSetWarningHandler)                                                                       \
    X(TIFFTileSize64)                                                                              \
    X(TIFFVGetField)                                                                               \
    X(TIFFVGetFieldDefaulted)                                                                      \
    X(TIFFVSetField)                                                                               \
    X(TIFFWriteDirectory)                                                                          \
    X(TIFFWriteScanline)

struct TiffFunctions {
// decltype takes the type from tiffio.h without needing the function at link time, so each pointer
// matches its declaration exactly. The :: is needed because the field has the same name as the
// function.
#define IMAGING_TIFF_FUNCTION(name) decltype(&::name) name = nullptr;
    IMAGING_TIFF_FUNCTIONS(IMAGING_TIFF_FUNCTION)
#undef IMAGING_TIFF_FUNCTION
};

bool bind(TiffFunctions& functions, std::string& reason) {
    platform::SharedLibrary library;
    // The number in the name is libtiff's ABI version: the signatures and structs compiled in from
    // tiffio.h have to match the library opened here.
    if (!library.open("libtiff.so.6", reason))
        return false;
// The trailing && joins the expansions into one chain closed by the final true, as in bind(a)&&
// bind(b)&& true. It stops at the first lookup that fails, so a libtiff that lacks one listed
// function is refused as a whole.
#define IMAGING_TIFF_BIND(name) library.bind(functions.name, #name, reason)&&
    return IMAGING_TIFF_FUNCTIONS(IMAGING_TIFF_BIND) true;
#undef IMAGING_TIFF_BIND
}

// There is no reason to hand back here and nothing can be thrown, so a failed load can only be
// learned from tiff_library().
const TiffFunctions& tiff() noexcept { return platform::bound_table<TiffFunctions, bind>(); }

} // namespace

// The template arguments must stay the same pair as in tiff(), or the answer would be about
// another table than the one the forwarders use.
bool tiff_library(std::string& reason) {
    return platform::functions_available<TiffFunctions, bind>(reason);
}

} // namespace imaging

// libtiff's functions as the program calls them. This file is built with hidden visibility:
// the program's calls bind here, libtiff's calls among its own functions stay inside it.
using imaging::tiff;

extern "C" {

// The handle is passed back to the callbacks as it is; in TiffFile it is the TiffContext.
TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t handle,
                        TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                        TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                        TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
    return tiff().TIFFClientOpenExt(name, mode, handle, read, write, seek, close, size, map, unmap,
                                    options);
}
void TIFFClose(TIFF* file) { tiff().TIFFClose(file); }
uint32_t TIFFComputeStrip(TIFF* file, uint32_t row, uint16_t sample) {
    return tiff().TIFFComputeStrip(file, row, sample);
}
uint32_t TIFFComputeTile(TIFF* file, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
    return tiff().TIFFComputeTile(file, x, y, z, sample);
}
uint64_t TIFFCurrentDirOffset(TIFF* file) { return tiff().TIFFCurrentDirOffset(file); }
// A variadic function cannot pass its own arguments on to another one, so they travel as a va_list
// to TIFFVGetField. That is why the list above names the V form. The caller's pointers must have
// exactly the type libtiff uses for the tag, since nothing checks them.
int TIFFGetField(TIFF* file, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = tiff().TIFFVGetField(file, tag, values);
    va_end(values);
    return found;
}
// The same detour as in TIFFGetField, but for a missing tag that has a default libtiff fills in
// that default.
int TIFFGetFieldDefaulted(TIFF* file, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = tiff().TIFFVGetFieldDefaulted(file, tag, values);
    va_end(values);
    return found;
}
uint64_t TIFFGetStrileByteCount(TIFF* file, uint32_t strile) {
    return tiff().TIFFGetStrileByteCount(file, strile);
}
// The answer is about the loaded library, whose codecs depend on how it was built, and not about
// the headers used here.
int TIFFIsCODECConfigured(uint16_t scheme) { return tiff().TIFFIsCODECConfigured(scheme); }
int TIFFIsTiled(TIFF* file) { return tiff().TIFFIsTiled(file); }
// libtiff walks the directory chain to count it, which is why select_frame() asks once per file
// and keeps the result.
tdir_t TIFFNumberOfDirectories(TIFF* file) { return tiff().TIFFNumberOfDirectories(file); }
uint32_t TIFFNumberOfStrips(TIFF* file) { return tiff().TIFFNumberOfStrips(file); }
uint32_t TIFFNumberOfTiles(TIFF* file) { return tiff().TIFFNumberOfTiles(file); }
TIFFOpenOptions* TIFFOpenOptionsAlloc(void) { return tiff().TIFFOpenOptionsAlloc(); }
void TIFFOpenOptionsFree(TIFFOpenOptions* options) { tiff().TIFFOpenOptionsFree(options); }
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                        void* user_data) {
    tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, handler, user_data);
}
// The limit is for one allocation of the handle, not for the sum of them.
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t bytes) {
    tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, bytes);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                          void* user_data) {
    tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, handler, user_data);
}
// The caller's message buffer must hold 1024 characters: an array size in a parameter is not
// checked by the compiler.
int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* file, int stop_on_error, char message[1024]) {
    return tiff().TIFFRGBAImageBegin(image, file, stop_on_error, message);
}
void TIFFRGBAImageEnd(TIFFRGBAImage* image) { tiff().TIFFRGBAImageEnd(image); }
int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height) {
    return tiff().TIFFRGBAImageGet(image, raster, width, height);
}
int TIFFRGBAImageOK(TIFF* file, char message[1024]) {
    return tiff().TIFFRGBAImageOK(file, message);
}
tmsize_t TIFFRawStripSize(TIFF* file, uint32_t strip) {
    return tiff().TIFFRawStripSize(file, strip);
}
int TIFFReadDirectory(TIFF* file) { return tiff().TIFFReadDirectory(file); }
tmsize_t TIFFReadEncodedStrip(TIFF* file, uint32_t strip, void* buffer, tmsize_t size) {
    return tiff().TIFFReadEncodedStrip(file, strip, buffer, size);
}
tmsize_t TIFFReadEncodedTile(TIFF* file, uint32_t tile, void* buffer, tmsize_t size) {
    return tiff().TIFFReadEncodedTile(file, tile, buffer, size);
}
// Gives the strip's bytes still compressed, whereas TIFFReadEncodedStrip gives them decoded.
tmsize_t TIFFReadRawStrip(TIFF* file, uint32_t strip, void* buffer, tmsize_t size) {
    return tiff().TIFFReadRawStrip(file, strip, buffer, size);
}
// Works in place: within each byte the bit order is turned round, so 0x01 becomes 0x80.
void TIFFReverseBits(uint8_t* bytes, tmsize_t count) { tiff().TIFFReverseBits(bytes, count); }
uint64_t TIFFScanlineSize64(TIFF* file) { return tiff().TIFFScanlineSize64(file); }
int TIFFSetDirectory(TIFF* file, tdir_t directory) {
    return tiff().TIFFSetDirectory(file, directory);
}
// Sets the handler for the whole process and returns the previous one, unlike the ExtR setters,
// which act on one handle's options.
TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) {
    return tiff().TIFFSetErrorHandler(handler);
}
// The values go on as a va_list, as in TIFFGetField, but here they are the values themselves, so
// default promotion applies: a uint16_t arrives as an int and a float as a double.
int TIFFSetField(TIFF* file, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int set = tiff().TIFFVSetField(file, tag, values);
    va_end(values);
    return set;
}
// The offset is a directory's place in the file, as TIFFCurrentDirOffset reports it, and not a
// frame number.
int TIFFSetSubDirectory(TIFF* file, uint64_t offset) {
    return tiff().TIFFSetSubDirectory(file, offset);
}
TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) {
    return tiff().TIFFSetWarningHandler(handler);
}
uint64_t TIFFTileSize64(TIFF* file) { return tiff().TIFFTileSize64(file); }
int TIFFWriteDirectory(TIFF* file) { return tiff().TIFFWriteDirectory(file); }
int TIFFWriteScanline(TIFF* file, void* row, uint32_t number, uint16_t sample) {
    return tiff().TIFFWriteScanline(file, row, number, sample);
}

} // extern "C"
