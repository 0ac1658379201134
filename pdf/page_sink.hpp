#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "imaging/bitmap.hpp"
#include "metafile/standard_fonts.hpp"
#include "pdf/embedded_font.hpp"

namespace pdf {

// The fourteen standard fonts every PDF reader carries, as the metafile player names them.
using StandardFont = metafile::StandardFont;

// The page being made, as a metafile player draws into it. Coordinates are PDF user space
// (points, origin bottom-left) as set up by the caller's content.
//
// A sink lives as long as its page is open; resource names stay valid for that page only.
// Every operation may throw pdf::PdfError when the document cannot be written; the caller
// lets it pass (the document component turns it into a failed status).
class PageSink {
public:
    virtual ~PageSink() = default;

    // Appends raw content-stream operators to the page. The text is taken as it is; the
    // sink separates consecutive appends with a line break.
    virtual void append_content(std::string_view operators) = 0;

    // Writes an image XObject (Flate; alpha -> /SMask) and returns its resource name without
    // slash, e.g. "Im3". The colour samples are taken as composited onto white, as
    // imaging::Bitmap documents, so the soft mask carries /Matte [1 1 1]. A bitmap with alpha
    // raises the document to PDF 1.4.
    virtual std::string add_image(const imaging::Bitmap& bitmap) = 0;

    // A standard-14 font with /WinAnsiEncoding (Symbol keeps its built-in encoding); returns
    // its resource name, e.g. "F1".
    virtual std::string add_font(StandardFont font) = 0;

    // A face of this system embedded as a CID font (pdf/embedded_font.hpp) that shows
    // `glyphs`, each as the two bytes of its glyph number; returns its resource name, e.g.
    // "CF1". Each face is embedded once per document, with the glyphs of every page.
    virtual std::string add_font(const std::shared_ptr<const FontFace>& face,
                                 std::span<const GlyphUse> glyphs) = 0;

    // An ExtGState with the given stroke (/CA) and fill (/ca) opacities, each 0..1; returns its
    // resource name, e.g. "GS1". An opacity below 1 raises the document to PDF 1.4.
    virtual std::string add_graphics_state(double stroke_alpha, double fill_alpha) = 0;
};

// Plays the enhanced metafile at `path` into `sink` (pdf/play_metafile.hpp). A metafile
// device unit (u, v), counted from the top-left corner of the metafile's frame (its picture
// rectangle) with v growing downwards, lands at the user-space point
// (x + u * scale_x, page_height_points - (y + v * scale_y)): x and y are points from the
// page's top-left corner, the scales are points per device unit.
// The caller brackets the drawing with q/Q. Returns false when the file cannot be played
// (what was drawn until then stays on the page).
bool play_metafile(const std::string& path, PageSink& sink, double x, double y, double scale_x,
                   double scale_y, double page_height_points);

} // namespace pdf
