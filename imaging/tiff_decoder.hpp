#pragma once

#include "imaging/byte_source.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/frame_rows.hpp"

#include <optional>
#include <string>

namespace imaging {

// TIFF through libtiff. Every directory of the main chain is a frame. Strips or tiles,
// contiguous or separate planes; uncompressed, CCITT (RLE, G3, G4), LZW, Deflate, PackBits,
// JPEG and old-style JPEG data. Bi-level frames stay at 1 bit, always with 0 = white and
// the palette (white, black), whatever the photometric and fill order of the file; other
// grey and palette frames keep a palette (4 or 8 bits); RGB, CMYK, YCbCr and CIELab become
// 24-bit, alpha composited onto white and kept aside. A bi-level frame in one CCITT G3/G4
// strip also carries its coded data as a CcittSource.
// Both functions throw ImageError when the frame cannot be read.
ImageInfo probe_tiff(ByteSource& source, int frame, const DecodeLimits& limits);
DecodedImage decode_tiff(ByteSource& source, int frame, const DecodeLimits& limits);

// The same for the file at `path`. The file stays open after a call that went well (two files
// at most; one that changed on disk since is opened anew), so that calls for its frames in
// turn, a survey's and then the pages', read its directory chain once instead of once a frame.
ImageInfo probe_tiff_file(const std::string& path, int frame, const DecodeLimits& limits);
DecodedImage decode_tiff_file(const std::string& path, int frame, const DecodeLimits& limits);

// True when the file at `path` is kept open, unchanged since it was read as a TIFF file under
// these limits: its signature need not be looked at again.
bool tiff_file_is_kept(const std::string& path, const DecodeLimits& limits);

// The CCITT data of a bi-level frame coded with `ccitt_k` (see CopyableCodings), for copying
// as it is: one strip, or several G3 strips that join into one stream; nullopt otherwise.
std::optional<DecodedImage> read_coded_tiff(ByteSource& source, int frame, int ccitt_k,
                                            const DecodeLimits& limits);
std::optional<DecodedImage> read_coded_tiff_file(const std::string& path, int frame, int ccitt_k,
                                                 const DecodeLimits& limits);

// Frame `frame` of the file at `path` read by rows (frame_rows.hpp), or nullptr when the frame
// is read whole. Throws ImageError.
std::unique_ptr<FrameRows> open_tiff_rows(const std::string& path, int frame,
                                          const DecodeLimits& limits);

} // namespace imaging
