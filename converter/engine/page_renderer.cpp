#include "converter/engine/page_renderer.hpp"

#include "converter/engine/failure_reason.hpp"
#include "converter/engine/pdf_calls.hpp"
#include "imaging/decoder.hpp"
#include "imaging/frame_rows.hpp"
#include "imaging/image.hpp"

#include <cstdint>
#include <filesystem>

namespace engine {

namespace {

constexpr int flate_code = 0;
constexpr int jpeg_code = 1;

// Why the frame cannot be decoded. The image object keeps no reason, so the decoder is asked
// once more; this runs only for a frame that has already failed.
std::string decode_failure(const FrameRecord& frame) {
    try {
        imaging::decode_image(frame.path, frame.frame_index, frame.image_type);
    } catch (const std::exception& error) {
        return reason_of(error);
    }
    return "the image cannot be decoded";
}

// What the PDF component copies as it is for an image code: a JPEG file's data for DCT,
// a PNG file's data for Flate, fax data coded alike for the CCITT codes.
imaging::CopyableCodings copyable_codings(int code) {
    imaging::CopyableCodings wanted;
    switch (code) {
    case 0:
        wanted.png = true;
        break;
    case jpeg_code:
        wanted.jpeg = true;
        break;
    case 2:
        wanted.ccitt_k = 0;
        break;
    case 3:
        wanted.ccitt_k = 4;
        break;
    case 4:
        wanted.ccitt_k = -1;
        break;
    default:
        break;
    }
    return wanted;
}

} // namespace

int PageRenderer::code_of(const FrameRecord& frame) const noexcept {
    return frame.bit_depth == 1                           ? codes_.black_and_white
           : frame.image_type == imaging::image_type_jpeg ? jpeg_code
                                                          : codes_.color;
}

bool PageRenderer::reads_by_rows(const FrameRecord& frame) const noexcept {
    if (frame.image_type == metafile_type || frame.bit_depth == 1 || code_of(frame) != flate_code)
        return false;
    const std::uint64_t bytes =
        imaging::Bitmap::packed_stride(static_cast<int>(frame.width), frame.bit_depth) *
        std::uint64_t{frame.height};
    return bytes > rows_threshold_;
}

PreparedPage PageRenderer::prepare(const FrameRecord& frame) const {
    PreparedPage page;
    page.frame = frame;
    if (frame.image_type == metafile_type)
        return page;

    std::error_code error;
    if (!std::filesystem::is_regular_file(frame.path, error))
        throw PageError("the file is gone");
    page.code = code_of(frame);
    imaging::Image image(0);
    image.SetFrame(frame.frame_index);
    // The file's coded data when the page's code can take it as it is (for a large frame only
    // while that data is small enough to hold); else the pixels, read by rows as they are
    // written for a large frame whose format allows it.
    const bool large = reads_by_rows(frame);
    const bool holdable =
        !large || std::filesystem::file_size(frame.path, error) <= rows_threshold_;
    if (!holdable || !image.LoadCoded(frame.path, copyable_codings(page.code), frame.image_type)) {
        if (large) {
            try {
                page.rows =
                    imaging::open_frame_rows(frame.path, frame.frame_index, frame.image_type);
            } catch (const std::exception& failure) {
                throw PageError(reason_of(failure));
            }
            if (page.rows)
                return page;
        }
        if (!image.Load(frame.path, frame.image_type))
            throw PageError(decode_failure(frame));
        const auto palette = image.GetPalette();
        if (frame.bit_depth == 1 && frame.image_type == imaging::image_type_tiff &&
            !palette.empty() && palette[0] == imaging::PaletteEntry{0, 0, 0})
            image.Negative();
    }
    page.bitmap = image.MakeBitmap();
    return page;
}

void PageRenderer::code(PreparedPage& page) const {
    if (!page.bitmap)
        return;
    page.image = PdfCalls::code_bitmap(*page.bitmap, page.code);
    page.bitmap.reset();
}

std::size_t PageRenderer::place(const PreparedPage& page, PdfCalls& pdf) const {
    size_page(page.frame, pdf);
    return draw(page, pdf);
}

std::size_t PageRenderer::render(const FrameRecord& frame, PdfCalls& pdf) const {
    size_page(frame, pdf);
    return draw(prepare(frame), pdf);
}

void PageRenderer::size_page(const FrameRecord& frame, PdfCalls& pdf) {
    pdf.SetPageHeight(static_cast<int>(frame.height));
    pdf.SetPageWidth(static_cast<int>(frame.width));
}

std::size_t PageRenderer::draw(const PreparedPage& page, PdfCalls& pdf) {
    const FrameRecord& frame = page.frame;
    if (frame.image_type == metafile_type) {
        // Each axis at its own density, as the page is sized.
        const double resolution = pdf.GetResolution();
        pdf.PlayMetafile(frame.path, 0.0, 0.0, resolution / frame.dpi_x, resolution / frame.dpi_y);
        return pdf.undrawn_characters();
    }
    int id = 0;
    if (page.rows)
        id = pdf.AddImageFromRows(*page.rows);
    else if (page.image)
        id = pdf.AddCodedImage(*page.image);
    else if (page.bitmap)
        id = pdf.AddImageFromBitmap(*page.bitmap, page.code);
    else
        throw PageError("the image was not decoded");
    pdf.ShowImage(id, 0.0, 0.0, frame.width, frame.height, 0.0);
    pdf.ReleaseImage(id);
    return 0;
}

} // namespace engine
