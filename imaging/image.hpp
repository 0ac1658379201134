#pragma once

#include "imaging/bitmap.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/image_type.hpp"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

namespace imaging {

// One raster image as the converter and the preview use it: choose a frame, load a file,
// read its header values, and take its pixels as a Bitmap.
//
// The format is found from the file's first bytes (never its name). A failed load leaves
// width, height, bit depth, type and frame count 0; the object can be loaded again.
// Not thread-safe; one object per thread.
class Image {
public:
    // `type` is the format to assume before anything is loaded (0 = unknown).
    explicit Image(int type = image_type_unknown) : type_(type) {}

    // The zero-based frame the next Load decodes (multi-page TIFF); 0 at the start.
    void SetFrame(int frame) { frame_ = frame; }

    // Decodes the chosen frame of `path`. `type` 0 detects the format; another code loads
    // the file only when it is of that format. True on success.
    bool Load(const std::string& path, int type = image_type_unknown);

    // Takes the chosen frame's coded data instead of decoding it, when the file holds it in
    // one of `wanted` (see read_coded_image): the header values are as after Load, and
    // MakeBitmap gives a bitmap with the coded data and no pixels. False when the data cannot
    // be copied or the file cannot be read; Load then decodes the frame or says why not.
    bool LoadCoded(const std::string& path, const CopyableCodings& wanted,
                   int type = image_type_unknown);

    // Frames in the loaded file (1 for every format but TIFF); 0 after a failed load.
    int GetNumFrames() const { return info_.frames; }
    std::uint32_t GetWidth() const { return info_.width; }
    std::uint32_t GetHeight() const { return info_.height; }
    // 1, 4, 8 or 24; 0 when nothing is loaded.
    int GetBpp() const { return info_.bits_per_pixel; }
    int GetType() const { return type_; }
    // Dots per inch rounded to a whole number; 0 when the file gives none.
    int GetXDPI() const { return static_cast<int>(std::lround(info_.dpi_x)); }
    int GetYDPI() const { return static_cast<int>(std::lround(info_.dpi_y)); }

    // The palette of a 1, 4 or 8-bit image (2, 16 or 256 entries); empty for 24-bit images
    // and when nothing is loaded.
    std::span<const PaletteEntry> GetPalette() const { return bitmap_.palette; }

    // Turns the picture into its negative: palette colours are inverted for palette images,
    // samples for 24-bit ones. Data kept for copying the file's coded stream is adjusted or
    // dropped so that it still shows the same picture. False when nothing is loaded, and for
    // coded data without pixels other than fax data.
    bool Negative();

    // Hands the decoded pixels (or the coded data) over, without copying them; an empty
    // Bitmap (width 0) when nothing is loaded. The object keeps its header values and
    // palette, but no pixels: a second call gives a bitmap without them.
    Bitmap MakeBitmap();

    // Releases the decoded image; the object is as after a failed load.
    void Destroy();

private:
    int type_;
    int frame_ = 0;
    ImageInfo info_;
    Bitmap bitmap_;
};

} // namespace imaging
