#pragma once

#include "converter/engine/frame_record.hpp"
#include "imaging/bitmap.hpp"
#include "imaging/frame_rows.hpp"
#include "pdf/image_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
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
// written with, then the image coded from it; or the frame opened for reading by rows (a large
// frame, written with Flate without holding its pixels); or nothing for a metafile, which is
// played straight into the page.
struct PreparedPage {
    FrameRecord frame;
    std::optional<imaging::Bitmap> bitmap;
    std::shared_ptr<imaging::FrameRows> rows;
    int code = 0;
    std::optional<pdf::CodedImage> image;
};

// Makes one page from one frame. Holds nothing but the image codes and the size from which a
// frame is read by rows: any frame can be rendered
// at any time and in any order, and `prepare` and `code` (which touch no document) may run for
// several frames on several threads at once.
class PageRenderer {
public:
    // Frames written with Flate whose pixels take more than `rows_threshold` bytes are read by
    // rows where their format allows.
    explicit PageRenderer(ImageCodes codes,
                          std::uint64_t rows_threshold = imaging::rows_threshold_bytes) noexcept
        : codes_(codes), rows_threshold_(rows_threshold) {}

    // Decodes a raster frame (turning bi-level TIFF frames whose palette starts with black so
    // that 0 is white) and chooses its image code. A large frame written with Flate is only
    // opened, to be read by rows as it is written, when its format allows. Throws PageError, or
    // std::bad_alloc.
    PreparedPage prepare(const FrameRecord& frame) const;

    // True for a frame whose page is written with Flate and whose pixels take more than the
    // threshold: `prepare` opens it to be read by rows where its format allows (or copies its
    // coded data when that is small enough to hold), so making it ahead holds nothing worth
    // having, and the rows are read only as its image is written.
    bool reads_by_rows(const FrameRecord& frame) const noexcept;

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
    int code_of(const FrameRecord& frame) const noexcept;

    ImageCodes codes_;
    std::uint64_t rows_threshold_;
};

} // namespace engine
