#pragma once

#include "imaging/bitmap.hpp"
#include "imaging/decoded_image.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace imaging {

// One frame read a row at a time, top to bottom, so that a large frame is never held whole:
// only the decoder's work buffers are (a band of strips or tiles, a row), and those within
// DecodeLimits::max_bytes. The rows are the ones decode_image gives for the same frame.
class FrameRows {
public:
    virtual ~FrameRows() = default;

    // The frame's header values, as probe_image gives them.
    const ImageInfo& info() const noexcept { return info_; }

    // The frame as a Bitmap without pixels: width, height, depth, packed stride and palette,
    // as decode_image gives them.
    const Bitmap& layout() const noexcept { return layout_; }

    // The next row, `layout().stride` bytes in the Bitmap's form; valid until the next call.
    // Throws ImageError when the data is damaged; no row can be read after that.
    virtual const std::uint8_t* next_row() = 0;

protected:
    ImageInfo info_;
    Bitmap layout_;
};

// Frames whose decoded pixels take more than this are read by rows where their format allows
// it; smaller ones are decoded whole, which is quicker.
inline constexpr std::uint64_t rows_threshold_bytes = 128ULL << 20;

// Opens frame `frame` of the file at `path` (format detected as decode_image does; `type` 0 or
// the format asked for) for reading by rows. Readable by rows are TIFF frames at 4, 8 or 24 bits
// without alpha, other than those only libtiff's RGBA interface reads, and PNG images without
// interlacing and without transparency. Returns nullptr for any other frame, which decode_image
// reads whole. The frame passes the same checks and limits as with decode_image; throws
// ImageError as it does.
std::unique_ptr<FrameRows> open_frame_rows(const std::string& path, int frame = 0, int type = 0,
                                           const DecodeLimits& limits = {});

} // namespace imaging
