/*
 * Collects what the metafile player draws on one page and writes it out as a small PDF. The sink's
 * add methods store a resource and return a name made from its 1-based place in its list; the
 * player's operators refer to resources by these names. write() walks the same lists in the same
 * order and rebuilds the names, so the two sides must use the same prefixes and numbering. Objects
 * go out through PdfBuilder, which reserves a number, writes the object and returns the number for
 * later references.
 */
#include "pdf/tests/metafile/mini_pdf.hpp"

#include "pdf/object_writer.hpp"
#include "pdf/output_file.hpp"

#include <algorithm>
#include <stdexcept>

namespace emf_testing {

namespace {

// The font's enum value is the index, so this list must keep the enum's order.
const char* base_font(pdf::StandardFont font) {
    static const char* names[] = {
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Symbol"};
    return names[static_cast<int>(font)];
}

// Numbered objects written through the document component's own object writer.
class PdfBuilder {
public:
    // The header line has to precede the first object in the file.
    explicit PdfBuilder(const std::filesystem::path& file) : file_(file), writer_(file_, nullptr) {
        file_.write("%PDF-1.4\n");
    }
    int object(const std::string& syntax) {
        const int number = writer_.reserve();
        writer_.write_object(number, syntax);
        return number;
    }
    // Takes bare dictionary entries, without the enclosing << >> that object() needs, and passes
    // the length separately. A stream is finished before this returns, so streams never nest.
    int stream(const std::string& dict, const std::string& data) {
        const int number = writer_.reserve();
        writer_.begin_stream(number, dict, {.exact_length = data.size()}).write(data);
        writer_.end_stream();
        return number;
    }
    pdf::ObjectWriter& writer() { return writer_; }
    void finish(int root) {
        writer_.finish(root, std::nullopt, {}, std::nullopt);
        file_.commit();
    }

private:
    // Declared before writer_, which is constructed from it; members are initialised in
    // declaration order.
    pdf::OutputFile file_;
    pdf::ObjectWriter writer_;
};

std::string ref(int object) { return std::to_string(object) + " 0 R"; }

} // namespace

void MiniPdfSink::append_content(std::string_view operators) {
    // The newline keeps the operators of consecutive calls from running together.
    content_.append(operators);
    content_.push_back('\n');
}

std::string MiniPdfSink::add_image(const imaging::Bitmap& bitmap) {
    // write() reads width × 3 bytes from each row, so a bitmap too small for its stride and height
    // is turned away here. The height is tested for being positive before it is cast to an
    // unsigned type.
    if (bitmap.bits_per_pixel != 24 || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < bitmap.stride * static_cast<std::size_t>(bitmap.height)) {
        throw std::invalid_argument("unexpected bitmap from the player");
    }
    images_.push_back(bitmap);
    return "Im" + std::to_string(images_.size());
}

std::string MiniPdfSink::add_font(pdf::StandardFont font) {
    // Repeated requests for the same standard font get a new entry and name, unlike the embedded
    // fonts below.
    fonts_.push_back(font);
    return "F" + std::to_string(fonts_.size());
}

std::string MiniPdfSink::add_graphics_state(double stroke_alpha, double fill_alpha) {
    states_.emplace_back(stroke_alpha, fill_alpha);
    return "GS" + std::to_string(states_.size());
}

std::string MiniPdfSink::add_font(const std::shared_ptr<const pdf::FontFace>& face,
                                  std::span<const pdf::GlyphUse> glyphs) {
    // Faces are matched by pointer, so one face object keeps one name and gathers the glyphs of
    // all calls that use it.
    auto found = std::find_if(embedded_.begin(), embedded_.end(),
                              [&](const auto& e) { return e.first == face; });
    if (found == embedded_.end()) {
        embedded_.emplace_back(face, pdf::EmbeddedFont(face));
        // emplace_back may move the elements, so the iterator is taken anew.
        found = embedded_.end() - 1;
    }
    for (const pdf::GlyphUse& glyph : glyphs)
        found->second.use(glyph);
    return "CF" + std::to_string(found - embedded_.begin() + 1);
}

void MiniPdfSink::write(const std::filesystem::path& file, double width, double height) const {
    PdfBuilder pdf(file);
    std::string resources = "<< /XObject <<";
    for (std::size_t i = 0; i < images_.size(); ++i) {
        const imaging::Bitmap& b = images_[i];
        std::string pixels;
        // Rows are copied singly to drop stride padding: a 3-pixel row with a stride of 12 gives 9
        // bytes.
        for (int y = 0; y < b.height; ++y) {
            pixels.append(reinterpret_cast<const char*>(b.row(y)),
                          static_cast<std::size_t>(b.width) * 3);
        }
        std::string mask;
        // The mask is written before its image because the image's dictionary needs the mask's
        // object number. Matte white tells the viewer that the colours were already blended with
        // white, and requires both images to have the same size.
        if (!b.alpha.empty()) {
            mask =
                " /SMask " +
                ref(pdf.stream("/Type /XObject /Subtype /Image /Width " + std::to_string(b.width) +
                                   " /Height " + std::to_string(b.height) +
                                   " /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 1 1]",
                               std::string(b.alpha.begin(), b.alpha.end())));
        }
        const int id = pdf.stream(
            "/Type /XObject /Subtype /Image /Width " + std::to_string(b.width) + " /Height " +
                std::to_string(b.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8" + mask,
            pixels);
        resources += " /Im" + std::to_string(i + 1) + " " + ref(id);
    }
    resources += " >> /Font <<";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        // Symbol has its own built-in encoding, so it gets no WinAnsi entry.
        const int id = pdf.object(
            std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base_font(fonts_[i]) +
            (fonts_[i] == pdf::StandardFont::symbol ? "" : " /Encoding /WinAnsiEncoding") + " >>");
        resources += " /F" + std::to_string(i + 1) + " " + ref(id);
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
        // Embedded fonts are written at this late point because their glyph use grows while the
        // page is played.
        const int id = pdf.writer().reserve();
        embedded_[i].second.write(pdf.writer(), id);
        resources += " /CF" + std::to_string(i + 1) + " " + ref(id);
    }
    resources += " >> /ExtGState <<";
    for (std::size_t i = 0; i < states_.size(); ++i) {
        // CA is the stroke opacity and ca the fill opacity, matching the order of the stored pair.
        const int id = pdf.object("<< /Type /ExtGState /CA " + std::to_string(states_[i].first) +
                                  " /ca " + std::to_string(states_[i].second) + " >>");
        resources += " /GS" + std::to_string(i + 1) + " " + ref(id);
    }
    resources += " >> >>";
    const int contents = pdf.stream("", content_);
    // The page names its parent and the parent lists the page, so the parent's number is reserved
    // before either is written.
    const int pages = pdf.writer().reserve();
    const int page =
        pdf.object("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " +
                   std::to_string(width) + " " + std::to_string(height) + "] /Contents " +
                   ref(contents) + " /Resources " + resources + " >>");
    pdf.writer().write_object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    const int catalog = pdf.object("<< /Type /Catalog /Pages " + ref(pages) + " >>");
    pdf.finish(catalog);
}

} // namespace emf_testing
