#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "imaging/bitmap.hpp"
#include "imaging/frame_rows.hpp"
#include "pdf/image_writer.hpp"
#include "pdf/status.hpp"

namespace pdf {

// The PDF document component: the engine builds every document through these operations.
//
// Every operation returns a Status; nothing throws. A failed status leaves the component as
// it was before the call, except where an operation says otherwise. Texts are UTF-8 (a byte
// that is not part of valid UTF-8 is taken as a Latin-1 character).
//
// Life of a document: settings (any time) -> SetFileName -> SetResolution -> BeginDoc (opens
// the document and its first page) -> per page SetPageWidth/SetPageHeight, images, metafiles,
// bookmarks -> NewPage ... -> EndDoc (the complete file replaces the target) or Abort. Settings
// keep their values from one document to the next; images and destinations belong to one
// document.
//
// The document goes to a temporary file beside the target. Only a complete document replaces
// the target: Abort, a failed write, destroying the component with a document open, or a
// crash leave the old file as it was and no temporary file behind. A failed write (disk full,
// file-size limit) abandons the document at once; every later call on it fails until Abort
// or the next BeginDoc.
//
// When SOURCE_DATE_EPOCH is set, it gives /CreationDate and the document's /ID is derived from
// its content, so equal inputs give byte-equal files (a document protected with a random owner
// password is the exception: see SetOwnerPassword).
class PdfDocument {
public:
    virtual ~PdfDocument() = default;

    // 1 compresses page content streams with Flate, 0 leaves them plain. Image streams are
    // compressed as AddImageFromBitmap says, whatever this is.
    virtual Status SetCompression(int compression) = 0;

    // The file that the next BeginDoc writes. A document already open keeps its own.
    virtual Status SetFileName(std::string_view path) = 0;

    // 1 writes the document information dictionary (title, author, subject, keywords,
    // /Producer, /CreationDate); 0 leaves it out. Default 1.
    virtual Status SetOptionA(int value) = 0;

    // Document information, written at EndDoc. Empty texts are left out.
    virtual Status SetKeywords(std::string_view text) = 0;
    virtual Status SetSubject(std::string_view text) = 0;
    virtual Status SetTitle(std::string_view text) = 0;
    virtual Status SetAuthor(std::string_view text) = 0;

    // The owner password of a protected document. Empty (the default) means: make a random
    // one for each document, so that nobody who merely opens the file can lift its
    // permissions. Such a document is not byte-reproducible.
    virtual Status SetOwnerPassword(std::string_view password) = 0;

    // /PageLayout: 0 SinglePage, 1 OneColumn, 2 TwoColumnLeft, 3 TwoColumnRight. Default 1.
    virtual Status SetPageLayout(int layout) = 0;

    // /PageMode: 0 UseNone, 1 UseOutlines, 2 UseThumbs, 3 FullScreen. Default 0.
    virtual Status SetPageMode(int mode) = 0;

    // The pages begun so far in the open document (the current page included).
    virtual Status GetPageCount(int& count) = 0;

    // Non-zero protects the next document with the standard security handler (RC4): every
    // string and stream is encrypted. Default 0.
    virtual Status SetEncryption(int enabled) = 0;

    // Permissions of a protected document, non-zero allows (default: not allowed). Printing
    // also allows high-quality printing, modifying also allows assembling, annotations also
    // allow filling forms. Extraction for accessibility is always allowed.
    virtual Status SetAllowPrinting(int allowed) = 0;
    virtual Status SetAllowModifyStructure(int allowed) = 0;
    virtual Status SetAllowModifyAnnotations(int allowed) = 0;
    virtual Status SetAllowCopy(int allowed) = 0;

    // Dots per inch of the pages begun after this call (default 72): page sizes and image
    // positions are given in pixels at the page's resolution. The same across and down.
    virtual Status SetResolution(int dots_per_inch) = 0;

    // Dots per inch across and down of the pages begun after this call, as a file states
    // them (a fax is 204 × 98): widths and x positions count horizontal dots, heights and y
    // positions vertical ones. Both must be positive and finite.
    virtual Status SetResolutionXY(double dots_per_inch_x, double dots_per_inch_y) = 0;

    // The password needed to open a protected document. Empty (the default) opens it
    // without asking.
    virtual Status SetUserPassword(std::string_view password) = 0;

    // 1 asks the viewer to fit its window to the first page (/FitWindow); default 0.
    virtual Status SetOptionB(int value) = 0;

    // 1 asks the viewer to centre its window on the screen (/CenterWindow); default 0.
    virtual Status SetOptionC(int value) = 0;

    // Abandons the open document: the temporary file goes, the target stays as it was.
    virtual Status Abort() = 0;

    // Opens a document for the file named by SetFileName, with its first page. The security
    // settings, the version and the key length are fixed from here to EndDoc.
    virtual Status BeginDoc() = 0;

    // A destination for AddBookmark: the page with this zero-based index (begun already),
    // shown whole in the window. `kind` must be 0.
    virtual Status CreateDestination(int page_index, int kind, int& destination) = 0;

    // Writes the last page, the page tree, outlines, information and cross-reference table,
    // and puts the file in place of the target.
    virtual Status EndDoc() = 0;

    // Ends the current page and begins the next one at the current resolution. The page size
    // carries over until changed.
    virtual Status NewPage() = 0;

    // The size of the current page (and of the pages after it) in pixels at its resolution:
    // a page is pixels x 72 / dpi points (the horizontal resolution for the width, the
    // vertical one for the height). Must be positive.
    virtual Status SetPageHeight(int pixels) = 0;
    virtual Status SetPageWidth(int pixels) = 0;

    // Forgets an image: its id is no longer valid.
    virtual Status ReleaseImage(int image_id) = 0;

    // Draws an image on the current page with its top-left corner at (x, y) and the given
    // size, in pixels at the page's resolution, turned by `angle` degrees counter-clockwise
    // about that corner (0: upright).
    virtual Status ShowImage(int image_id, double x, double y, double width, double height,
                             double angle) = 0;

    // 0 writes a PDF 1.3 header, 1 a PDF 1.4 header. Default 0. A feature that needs 1.4
    // (128-bit keys, transparency) raises the header to 1.4.
    virtual Status SetVersion(int version) = 0;

    // Plays an enhanced metafile on the current page. x and y are points from the page's
    // top-left corner, the scales points per metafile device unit (see GetResolution).
    virtual Status PlayMetafile(std::string_view path, double x, double y, double scale_x,
                                double scale_y) = 0;

    // Adds an outline entry with `title` leading to `destination`: a top-level entry when
    // `parent` is -1, otherwise a child of the entry with that id. `flag` 1 shows the entry's
    // children when the document opens, 0 hides them.
    virtual Status AddBookmark(int parent, std::string_view title, int destination, int flag,
                               int& bookmark) = 0;

    // 0 gives 40-bit RC4 (revision 2), 1 gives 128-bit RC4 (revision 3, PDF 1.4). Default 0.
    virtual Status SetKeyLength(int key_length) = 0;

    // Writes the bitmap as an image of the open document and hands out its id. Compression:
    // 0 Flate; 1 JPEG (the source file's DCT data unchanged when the bitmap carries it and it
    // fits, else encoded); 2 CCITT G3 one-dimensional, 3 CCITT G3 two-dimensional, 4 CCITT
    // G4, for 1-bit bitmaps. A code that does not suit the bitmap (CCITT for colour, JPEG for
    // 1 bit) gives Flate.
    virtual Status AddImageFromBitmap(const imaging::Bitmap& bitmap, int compression,
                                      int& image_id) = 0;

    // The same for a bitmap coded beforehand by code_bitmap: writes it as an image of the
    // open document (encrypted in a protected one) and hands out its id. AddImageFromBitmap is
    // code_bitmap and AddCodedImage in one; both write the same bytes.
    virtual Status AddCodedImage(const CodedImage& image, int& image_id) = 0;

    // Writes a frame read by rows (imaging/frame_rows.hpp) as a Flate image of the open document
    // and hands out its id, without holding the frame's pixels: the image AddImageFromBitmap
    // writes with compression 0 for the frame decoded whole. Damaged data part way through
    // fails the call with the decoder's reason and leaves the document usable.
    virtual Status AddImageFromRows(imaging::FrameRows& rows, int& image_id) = 0;

    // The component's drawing resolution: 72 units (points) per inch. A metafile recorded at
    // dpi device units per inch is drawn at its size with the scale resolution / dpi.
    virtual Status GetResolution(int& resolution) = 0;

    // What went wrong in the last failed call, in English, for logs ("" after success).
    virtual std::string last_error() const = 0;

    // How many characters the last PlayMetafile drew as "?" because no font of the system
    // can show them (0 when it failed or nothing has been played).
    virtual std::size_t undrawn_characters() const = 0;
};

// Makes the component.
std::unique_ptr<PdfDocument> create_pdf_document();

// Codes a bitmap for AddCodedImage, `compression` as AddImageFromBitmap takes it. Touches no
// document, so any thread may call it, for several bitmaps at once, while a document is being
// written. On failure `error` says why, as last_error() would.
Status code_bitmap(const imaging::Bitmap& bitmap, int compression, CodedImage& image,
                   std::string& error) noexcept;

} // namespace pdf
