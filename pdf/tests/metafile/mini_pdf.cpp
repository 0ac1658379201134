#include "pdf/tests/metafile/mini_pdf.hpp"

#include <fstream>
#include <stdexcept>

namespace emf_testing {

namespace {

const char* base_font(pdf::StandardFont font) {
    static const char* names[] = {
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Symbol"};
    return names[static_cast<int>(font)];
}

class PdfBuilder {
public:
    std::size_t begin_object() {
        offsets_.push_back(out_.size());
        out_ += std::to_string(offsets_.size()) + " 0 obj\n";
        return offsets_.size();
    }
    void end_object() { out_ += "\nendobj\n"; }
    void stream(const std::string& dict, const std::string& data) {
        out_ += "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        out_ += data;
        out_ += "\nendstream";
    }
    std::string& text() { return out_; }
    std::string finish(std::size_t root) {
        const std::size_t xref = out_.size();
        out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets_) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out_ += line;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
                std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out_;
    }

private:
    std::string out_ = "%PDF-1.4\n";
    std::vector<std::size_t> offsets_;
};

} // namespace

void MiniPdfSink::append_content(std::string_view operators) {
    content_.append(operators);
    content_.push_back('\n');
}

std::string MiniPdfSink::add_image(const imaging::Bitmap& bitmap) {
    if (bitmap.bits_per_pixel != 24 || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < bitmap.stride * static_cast<std::size_t>(bitmap.height)) {
        throw std::invalid_argument("unexpected bitmap from the player");
    }
    images_.push_back(bitmap);
    return "Im" + std::to_string(images_.size());
}

std::string MiniPdfSink::add_font(pdf::StandardFont font) {
    fonts_.push_back(font);
    return "F" + std::to_string(fonts_.size());
}

std::string MiniPdfSink::add_graphics_state(double stroke_alpha, double fill_alpha) {
    states_.emplace_back(stroke_alpha, fill_alpha);
    return "GS" + std::to_string(states_.size());
}

void MiniPdfSink::write(const std::filesystem::path& file, double width, double height) const {
    PdfBuilder pdf;
    std::string resources = "<< /XObject <<";
    std::vector<std::string> image_refs;
    for (std::size_t i = 0; i < images_.size(); ++i) {
        const imaging::Bitmap& b = images_[i];
        std::string pixels;
        for (int y = 0; y < b.height; ++y) {
            pixels.append(reinterpret_cast<const char*>(b.row(y)),
                          static_cast<std::size_t>(b.width) * 3);
        }
        std::string mask;
        if (!b.alpha.empty()) {
            const std::size_t id = pdf.begin_object();
            pdf.stream("/Type /XObject /Subtype /Image /Width " + std::to_string(b.width) +
                           " /Height " + std::to_string(b.height) +
                           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 1 1]",
                       std::string(b.alpha.begin(), b.alpha.end()));
            pdf.end_object();
            mask = " /SMask " + std::to_string(id) + " 0 R";
        }
        const std::size_t id = pdf.begin_object();
        pdf.stream("/Type /XObject /Subtype /Image /Width " + std::to_string(b.width) +
                       " /Height " + std::to_string(b.height) +
                       " /ColorSpace /DeviceRGB /BitsPerComponent 8" + mask,
                   pixels);
        pdf.end_object();
        resources += " /Im" + std::to_string(i + 1) + " " + std::to_string(id) + " 0 R";
    }
    resources += " >> /Font <<";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        const std::size_t id = pdf.begin_object();
        pdf.text() +=
            std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base_font(fonts_[i]) +
            (fonts_[i] == pdf::StandardFont::symbol ? "" : " /Encoding /WinAnsiEncoding") + " >>";
        pdf.end_object();
        resources += " /F" + std::to_string(i + 1) + " " + std::to_string(id) + " 0 R";
    }
    resources += " >> /ExtGState <<";
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const std::size_t id = pdf.begin_object();
        pdf.text() += "<< /Type /ExtGState /CA " + std::to_string(states_[i].first) + " /ca " +
                      std::to_string(states_[i].second) + " >>";
        pdf.end_object();
        resources += " /GS" + std::to_string(i + 1) + " " + std::to_string(id) + " 0 R";
    }
    resources += " >> >>";
    const std::size_t contents = pdf.begin_object();
    pdf.stream("", content_);
    pdf.end_object();
    const std::size_t pages = pdf.begin_object();
    const std::size_t page = pages + 1;
    pdf.text() += "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>";
    pdf.end_object();
    pdf.begin_object();
    pdf.text() += "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 " +
                  std::to_string(width) + " " + std::to_string(height) + "] /Contents " +
                  std::to_string(contents) + " 0 R /Resources " + resources + " >>";
    pdf.end_object();
    const std::size_t catalog = pdf.begin_object();
    pdf.text() += "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>";
    pdf.end_object();
    std::ofstream out(file, std::ios::binary);
    out << pdf.finish(catalog);
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace emf_testing
