#pragma once

#include "converter/engine/frame_record.hpp"
#include "imaging/bitmap.hpp"
#include "pdf/image_writer.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

class PdfCalls;

// Why a frame cannot become a page, in words that follow "Cannot convert <path>: ".
class PageError : public std::runtime_error {
public:
    explicit PageError(const std::string& reason) : std::runtime_error(reason) {}
};

// The image codes the option profile chose.
struct ImageCodes {
    int color = 0;           // colour and grey frames
    int black_and_white = 4; // 1-bit frames
};

// A frame's content, made ready to be placed on its page: the decoded bitmap and the code it is
// written with, then the image coded from it; or nothing for a metafile, which is played
// straight into the page.
struct PreparedPage {
    FrameRecord frame;
    std::optional<imaging::Bitmap> bitmap;
    int code = 0;
    std::optional<pdf::CodedImage> image;
};

// Makes one page from one frame. Holds nothing but the image codes: any frame can be rendered
// at any time and in any order, and `prepare` and `code` (which touch no document) may run for
// several frames on several threads at once.
class PageRenderer {
public:
    explicit PageRenderer(ImageCodes codes) noexcept : codes_(codes) {}

    // Decodes a raster frame (turning bi-level TIFF frames whose palette starts with black so
    // that 0 is white) and chooses its image code. Throws PageError, or std::bad_alloc.
    PreparedPage prepare(const FrameRecord& frame) const;

    // Codes the decoded bitmap of a prepared raster page into its image stream and lets the
    // bitmap go. Throws ComponentError when the PDF component cannot code it (the page's
    // failure, as if AddImageFromBitmap had failed).
    void code(PreparedPage& page) const;

    // Sizes the current page of `pdf` to the frame and draws the prepared content on it.
    // Returns how many characters of a metafile's text could not be drawn (they show as "?").
    // Throws ComponentError when the PDF component refuses a call.
    std::size_t place(const PreparedPage& page, PdfCalls& pdf) const;

    // Both for one frame. The page is sized first, so a frame that fails leaves an empty page
    // of its size in the document. Returns and throws as `place` and `prepare`.
    std::size_t render(const FrameRecord& frame, PdfCalls& pdf) const;

    // The two halves of `place`, for a page made elsewhere: sizing comes first, so that a
    // page that could not be made leaves an empty page of its size.
    static void size_page(const FrameRecord& frame, PdfCalls& pdf);
    static std::size_t draw(const PreparedPage& page, PdfCalls& pdf);

private:
    ImageCodes codes_;
};

} // namespace engine
