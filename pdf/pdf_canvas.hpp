#pragma once

#include "metafile/canvas.hpp"
#include "pdf/page_sink.hpp"
#include "pdf/system_fonts.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pdf::emf {

using metafile::Canvas;
using metafile::FillRule;
using metafile::FontMetrics;
using metafile::FontSpec;
using metafile::Matrix;
using metafile::Path;
using metafile::Rgb;
using metafile::StrokeStyle;
using metafile::TextRun;

// Draws into a PDF page through a PageSink: paths as path operators, text in the standard
// fonts where all of it is in WinAnsi (or the Symbol font serves), otherwise in faces of this
// system embedded as CID fonts (a character no face has is drawn as "?" and counted), bitmaps
// as image XObjects. `device_to_page` maps device space onto PDF user space; it is set once with
// a `cm` at the start, inside a q/Q pair that `finish` closes.
class PdfCanvas final : public Canvas {
public:
    PdfCanvas(PageSink& sink, const Matrix& device_to_page);

    void save() override;
    void restore() override;
    void clip(const Path& path, FillRule rule) override;
    void fill(const Path& path, FillRule rule, Rgb color, double alpha) override;
    void stroke(const Path& path, const StrokeStyle& style) override;
    void draw_image(const imaging::Bitmap& bitmap, const Matrix& image_to_device,
                    double alpha) override;
    void draw_text(const TextRun& run) override;
    FontMetrics metrics(const FontSpec& font) override;
    double advance(const FontSpec& font, char32_t c) override;
    double glyph_advance(const FontSpec& font, std::uint32_t glyph) override;

    // Closes every open q and hands the remaining operators to the sink.
    void finish();

    // Characters drawn as a replacement because no font can show them.
    std::size_t replaced_characters() const noexcept { return replaced_; }

private:
    struct State {
        std::optional<Rgb> fill;
        std::optional<Rgb> stroke;
        double line_width = -1;
        int cap = -1;
        int join = -1;
        double miter = -1;
        std::string dash = "[] 0";
        std::string alpha_state;
    };

    void emit(std::string_view text);
    void flush();
    void append_path(const Path& path);
    void set_fill(Rgb color);
    void set_stroke_style(const StrokeStyle& style);
    void set_alpha(double fill_alpha);
    const std::string& font_resource(StandardFont font);
    // One glyph of a run in an embedded face.
    struct PlacedGlyph {
        const pdf::FoundFace* face = nullptr;
        std::uint16_t glyph = 0;
        std::u32string text;
    };
    void draw_embedded(const TextRun& run, const std::vector<PlacedGlyph>& glyphs);
    void draw_standard(const TextRun& run);

    PageSink& sink_;
    std::string buffer_;
    std::vector<State> states_;
    std::map<StandardFont, std::string> fonts_;
    std::map<long, std::string> alpha_states_;
    std::size_t replaced_ = 0;
    bool finished_ = false;
};

} // namespace pdf::emf
