#pragma once

#include <memory>

#include <tiffio.h>

namespace imaging {

// Owners of libtiff's handles, for every libtiff user of the program.
struct TiffClose {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};
using TiffOptionsPtr = std::unique_ptr<TIFFOpenOptions, TiffOptionsFree>;

} // namespace imaging
