/*
 * Turns paths, images and text runs into PDF content operators for a PageSink. Operators gather in
 * buffer_ and reach the sink in large pieces; finish() closes the open q levels and sends the
 * rest. states_ mirrors the graphics state stack of the content, so a colour, width or opacity
 * already in force is not written again, which holds only while each change is recorded there or
 * undone by its own q and Q. draw_text() chooses between a standard font and embedded faces, and
 * both ways fit the run to its recorded width through fitted_text_space().
 */
#include "pdf/pdf_canvas.hpp"

#include "metafile/standard_fonts.hpp"
#include "pdf/pdf_syntax.hpp"
#include "platform/number_text.hpp"

#include <algorithm>
#include <cmath>

namespace pdf::emf {

using metafile::Point;
using metafile::standard_font_advance;
using metafile::symbol_code;
using metafile::win_ansi_code;

namespace {

constexpr std::size_t flush_threshold = 1 << 16;
constexpr double coordinate_limit = 1e9;

// A PDF real with at most `decimals` decimals; coordinates beyond the range readers take are
// clamped.
std::string number(double v, int decimals = 3) {
    // std::clamp would let a NaN through, which has no form in PDF syntax; infinities become 0
    // here too rather than the limit.
    if (!std::isfinite(v)) {
        v = 0;
    }
    return format_real(std::clamp(v, -coordinate_limit, coordinate_limit), decimals);
}

std::string matrix_operands(const Matrix& m) {
    // The first four terms are multiplied by coordinates, so their rounding errors grow with
    // distance and they get more decimals than the offsets, which are just added.
    return number(m.a, 8) + ' ' + number(m.b, 8) + ' ' + number(m.c, 8) + ' ' + number(m.d, 8) +
           ' ' + number(m.e, 4) + ' ' + number(m.f, 4);
}

std::string colour_operands(Rgb c) {
    return number(c.red / 255.0, 4) + ' ' + number(c.green / 255.0, 4) + ' ' +
           number(c.blue / 255.0, 4);
}

std::string point_operands(Point p) { return number(p.x) + ' ' + number(p.y); }

// The text space a run is shown in: its glyph space without translation, narrowed where the
// recorded advances leave less room than the face's own (`natural`, em per glyph) need, so that
// the text keeps its recorded width. Nullopt when it cannot be inverted.
std::optional<Matrix> fitted_text_space(const TextRun& run, const std::vector<double>& natural) {
    Matrix glyph = run.glyph_space;
    glyph.e = glyph.f = 0;
    // The inverse turns distances between origins into em along and across the baseline.
    const auto inverse = glyph.inverse();
    if (!inverse) {
        return std::nullopt;
    }
    double recorded = 0, wanted = 0;
    // The last glyph has no origin after it, so its width is not counted. A run of one glyph
    // leaves both sums at 0 and is never narrowed.
    for (std::size_t i = 0; i + 1 < natural.size(); ++i) {
        recorded += inverse
                        ->apply_vector({run.origins[i + 1].x - run.origins[i].x,
                                        run.origins[i + 1].y - run.origins[i].y})
                        .x;
        wanted += natural[i];
    }
    // Shortfalls of up to 2 percent are left to the spacing adjustments made when the run is
    // shown. A recorded 4.5 em against 5 gives a factor of 0.9; 2 against 5 stops at 0.5 instead
    // of 0.4. Just a and b are scaled, so the letters get narrower but keep their height.
    if (wanted > 0 && recorded > 0 && recorded < wanted * 0.98) {
        const double narrow = std::max(0.5, recorded / wanted);
        glyph.a *= narrow;
        glyph.b *= narrow;
        if (!glyph.inverse()) {
            return std::nullopt;
        }
    }
    return glyph;
}

} // namespace

// The first state stands for the q written here, so each entry of states_ has exactly one Q still
// to come.
PdfCanvas::PdfCanvas(PageSink& sink, const Matrix& device_to_page) : sink_(sink) {
    states_.emplace_back();
    emit("q " + matrix_operands(device_to_page) + " cm");
}

void PdfCanvas::emit(std::string_view text) {
    buffer_.append(text);
    buffer_.push_back('\n');
    // The check comes after a whole piece of text is added, so a piece is never split between two
    // appends.
    if (buffer_.size() >= flush_threshold) {
        flush();
    }
}

void PdfCanvas::flush() {
    if (!buffer_.empty()) {
        // The sink puts its own line break between appends, so the last one here is dropped.
        if (buffer_.back() == '\n') {
            buffer_.pop_back();
        }
        sink_.append_content(buffer_);
        buffer_.clear();
    }
}

// Writes one Q for each state left, the last of them for the constructor's q. A second call does
// nothing. Nothing may be drawn afterwards, since the drawing methods read states_.back() and the
// stack is now empty.
void PdfCanvas::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    while (!states_.empty()) {
        states_.pop_back();
        emit("Q");
    }
    flush();
}

void PdfCanvas::save() {
    // q keeps the current settings, so the new level starts as a copy of what is in force.
    states_.push_back(states_.back());
    emit("q");
}

// A restore() without its save() is ignored; a Q for it would drop the device_to_page transform
// from all later drawing.
void PdfCanvas::restore() {
    // The outermost state belongs to the canvas itself.
    if (states_.size() > 1) {
        states_.pop_back();
        emit("Q");
    }
}

void PdfCanvas::append_path(const Path& path) {
    // Walks verbs and points side by side: a move or line takes one point, a cubic three and a
    // close none, so path must hold its points in exactly that proportion. A long path is handed
    // on in pieces, each without its final line break because emit() adds one.
    std::string ops;
    const auto& pts = path.points();
    std::size_t i = 0;
    for (Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::move:
            ops += point_operands(pts[i++]) + " m\n";
            break;
        case Path::Verb::line:
            ops += point_operands(pts[i++]) + " l\n";
            break;
        case Path::Verb::cubic:
            ops += point_operands(pts[i]) + ' ' + point_operands(pts[i + 1]) + ' ' +
                   point_operands(pts[i + 2]) + " c\n";
            i += 3;
            break;
        case Path::Verb::close:
            ops += "h\n";
            break;
        }
        if (ops.size() >= flush_threshold) {
            ops.pop_back();
            emit(ops);
            ops.clear();
        }
    }
    if (!ops.empty()) {
        ops.pop_back();
        emit(ops);
    }
}

// Narrows the clip in force; only the restore() of an enclosing save() widens it again. The n ends
// the path without painting it.
void PdfCanvas::clip(const Path& path, FillRule rule) {
    if (path.empty()) {
        emit("0 0 m h W n"); // an empty clip: nothing shows through
        return;
    }
    append_path(path);
    emit(rule == FillRule::even_odd ? "W* n" : "W n");
}

void PdfCanvas::set_fill(Rgb color) {
    State& s = states_.back();
    if (!s.fill || *s.fill != color) {
        s.fill = color;
        emit(colour_operands(color) + " rg");
    }
}

void PdfCanvas::set_alpha(double fill_alpha) {
    // Opacity is kept in thousandths, so values that round alike share one graphics state: 0.5 and
    // 0.5004 both give key 500.
    const long key = std::lround(std::clamp(fill_alpha, 0.0, 1.0) * 1000);
    State& s = states_.back();
    auto found = alpha_states_.find(key);
    if (found == alpha_states_.end()) {
        // Once another opacity has been set at this level, going back to opaque has to be written
        // out, so the shortcut needs an empty alpha_state too.
        if (key == 1000 && s.alpha_state.empty()) {
            return; // fully opaque and never changed: nothing to set
        }
        // The opacity is taken from the key, not from fill_alpha, so that the shared state does
        // not depend on which value came first.
        found = alpha_states_.emplace(key, sink_.add_graphics_state(1.0, key / 1000.0)).first;
    }
    if (s.alpha_state != found->second) {
        s.alpha_state = found->second;
        emit('/' + found->second + " gs");
    }
}

// Writes just the parameters that differ from those in force at this level. Each is recorded in
// the same step, so restore() brings back both the setting and the record of it.
void PdfCanvas::set_stroke_style(const StrokeStyle& style) {
    State& s = states_.back();
    if (!s.stroke || *s.stroke != style.color) {
        s.stroke = style.color;
        emit(colour_operands(style.color) + " RG");
    }
    if (s.line_width != style.width) {
        s.line_width = style.width;
        emit(number(style.width, 4) + " w");
    }
    // The enumerator's value is itself the operand of J, and likewise of j below, so both
    // enumerations must keep the numbering PDF gives caps and joins.
    const int cap = static_cast<int>(style.cap);
    if (s.cap != cap) {
        s.cap = cap;
        emit(std::to_string(cap) + " J");
    }
    const int join = static_cast<int>(style.join);
    if (s.join != join) {
        s.join = join;
        emit(std::to_string(join) + " j");
    }
    // A miter limit is the ratio of miter length to line width, which cannot be below 1.
    const double miter = std::max(1.0, style.miter_limit);
    if (s.miter != miter) {
        s.miter = miter;
        emit(number(miter, 3) + " M");
    }
    // The pattern is compared in its written form, so differences lost in rounding to three
    // decimals cause no new operator. An empty list gives "[] 0", a solid line.
    std::string dash = "[";
    for (std::size_t i = 0; i < style.dashes.size(); ++i) {
        dash += (i ? " " : "") + number(std::max(0.0, style.dashes[i]), 3);
    }
    dash += "] 0";
    if (s.dash != dash) {
        s.dash = dash;
        emit(dash + " d");
    }
}

void PdfCanvas::fill(const Path& path, FillRule rule, Rgb color, double alpha) {
    if (!path.has_segments() || alpha <= 0) {
        return;
    }
    // Colour and opacity go first, because PDF allows no such operators between a path's
    // construction and its painting. stroke() keeps the same order.
    set_fill(color);
    set_alpha(alpha);
    append_path(path);
    emit(rule == FillRule::even_odd ? "f*" : "f");
}

void PdfCanvas::stroke(const Path& path, const StrokeStyle& style) {
    if (!path.has_segments()) {
        return;
    }
    set_alpha(1.0);
    set_stroke_style(style);
    append_path(path);
    emit("S");
}

void PdfCanvas::draw_image(const imaging::Bitmap& bitmap, const Matrix& image_to_device,
                           double alpha) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || alpha <= 0 || !image_to_device.is_finite()) {
        return;
    }
    const std::string name = sink_.add_image(bitmap);
    // Image space has its first row at the top of the unit square.
    const Matrix placed = Matrix{1, 0, 0, -1, 0, 1}.then(image_to_device);
    emit("q");
    // The copy is pushed to match the q, so the opacity recorded inside is forgotten with the Q.
    // Without it, a later set_alpha() would take this opacity to be still in force.
    states_.push_back(states_.back());
    set_alpha(alpha);
    emit(matrix_operands(placed) + " cm /" + name + " Do");
    states_.pop_back();
    emit("Q");
}

// Asks the sink for each standard font once and answers from fonts_ after that.
const std::string& PdfCanvas::font_resource(StandardFont font) {
    auto found = fonts_.find(font);
    if (found == fonts_.end()) {
        found = fonts_.emplace(font, sink_.add_font(font)).first;
    }
    return found->second;
}

FontMetrics PdfCanvas::metrics(const FontSpec& font) {
    return standard_font_metrics(standard_font_for(font));
}

// Width of one character in em. The standard font answers if it has the character; otherwise a
// system face does, except for symbol fonts. If neither has it, the width is that of "?", which
// draw_standard() shows in its place.
double PdfCanvas::advance(const FontSpec& font, char32_t c) {
    const StandardFont standard = standard_font_for(font);
    const auto code = standard == StandardFont::symbol ? symbol_code(c) : win_ansi_code(c);
    if (!code && standard != StandardFont::symbol) {
        if (const auto found = pdf::SystemFonts::instance().face_for(font, c)) {
            // face_for() is relied on to return a face that has c, so the glyph is used without a
            // check.
            return found->face->advance(*found->face->glyph(c));
        }
    }
    return standard_font_advance(standard, code.value_or('?'));
}

// The number is compared with the face's glyph count before it is cut to 16 bits; otherwise 65537
// would be measured as glyph 1.
double PdfCanvas::glyph_advance(const FontSpec& font, std::uint32_t glyph) {
    if (const auto found = pdf::SystemFonts::instance().named_face(font);
        found && glyph < found->face->glyph_count()) {
        return found->face->advance(static_cast<std::uint16_t>(glyph));
    }
    return standard_font_advance(standard_font_for(font), '?');
}

// Takes one of three ways: glyph numbers need the very face they were recorded with, text the
// standard font covers goes to draw_standard(), and other text is looked up in the system faces
// character by character. A run without exactly one origin per character is dropped, because the
// code after this indexes both together.
void PdfCanvas::draw_text(const TextRun& run) {
    if (run.text.empty() || run.origins.size() != run.text.size() || !run.glyph_space.is_finite()) {
        return;
    }
    pdf::SystemFonts& fonts = pdf::SystemFonts::instance();
    std::vector<PlacedGlyph> glyphs;
    std::vector<pdf::FoundFace> faces; // every face of the run, in order of first use
    // Gives each face one address, by which draw_embedded() tells stretches apart. The pointers
    // lead into faces, so room must be reserved before the first call: growth would leave earlier
    // glyphs with dangling pointers. A character adds at most one face, so the length of the text
    // is room enough.
    auto face_slot = [&](pdf::FoundFace found) -> const pdf::FoundFace* {
        for (const pdf::FoundFace& known : faces) {
            if (known.face == found.face) {
                return &known;
            }
        }
        faces.push_back(std::move(found));
        return &faces.back();
    };
    if (run.glyph_indices) {
        // Glyph numbers mean something only in the face they were recorded with.
        const auto named = fonts.named_face(run.font);
        if (!named) {
            // Glyph numbers must not be read as characters, so the copy keeps origins and colour
            // but holds only replacement characters.
            TextRun replaced = run;
            replaced.glyph_indices = false;
            std::fill(replaced.text.begin(), replaced.text.end(), char32_t{0xFFFD});
            draw_standard(replaced);
            return;
        }
        faces.reserve(1);
        const pdf::FoundFace* face = face_slot(*named);
        for (char32_t g : run.text) {
            PlacedGlyph placed{face, 0, {}};
            // A number beyond the face stays glyph 0 without text and is counted as replaced. It
            // still takes its place in glyphs, which must match run.origins one to one.
            if (g < named->face->glyph_count()) {
                placed.glyph = static_cast<std::uint16_t>(g);
                if (const auto c = named->face->character(placed.glyph)) {
                    placed.text = std::u32string(1, *c);
                }
            } else {
                ++replaced_;
            }
            glyphs.push_back(std::move(placed));
        }
        draw_embedded(run, glyphs);
        return;
    }
    const StandardFont standard = standard_font_for(run.font);
    // One character outside WinAnsi sends the whole run to the system faces, so a run never mixes
    // a standard font with embedded ones.
    const bool standard_serves =
        standard == StandardFont::symbol ||
        std::all_of(run.text.begin(), run.text.end(), [](char32_t c) { return win_ansi_code(c); });
    if (standard_serves) {
        draw_standard(run);
        return;
    }
    // Every character in the first face that has it; one that none has is shown as "?" of
    // the face of the character before it (or the first face found).
    faces.reserve(run.text.size());
    std::optional<pdf::FoundFace> fallback = fonts.face_for(run.font, U'?');
    for (char32_t c : run.text) {
        auto found = fonts.face_for(run.font, c);
        if (found) {
            glyphs.push_back({face_slot(*found), *found->face->glyph(c), std::u32string(1, c)});
            continue;
        }
        ++replaced_;
        const pdf::FoundFace* previous = glyphs.empty() ? nullptr : glyphs.back().face;
        if (!previous && fallback) {
            previous = face_slot(*fallback);
        }
        // Only the first character can get here, since later ones have a glyph before them. Its
        // count is taken back because draw_standard() goes through the run again and counts for
        // itself.
        if (!previous) {
            // No face of this system serves the text at all: the standard font shows it.
            --replaced_;
            draw_standard(run);
            return;
        }
        glyphs.push_back({previous, previous->face->glyph(U'?').value_or(0), U"?"});
    }
    draw_embedded(run, glyphs);
}

// Shows glyphs, which must be as many as run.origins, one stretch of equal faces at a time. Widths
// from width() are in thousandths of an em, while natural and steps are in em.
void PdfCanvas::draw_embedded(const TextRun& run, const std::vector<PlacedGlyph>& glyphs) {
    auto width = [&](std::size_t i) {
        return pdf::EmbeddedFont::width(*glyphs[i].face->face, glyphs[i].glyph);
    };
    std::vector<double> natural(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        natural[i] = width(i) / 1000.0;
    }
    const std::optional<Matrix> fitted = fitted_text_space(run, natural);
    const std::optional<Matrix> inverse = fitted ? fitted->inverse() : std::nullopt;
    if (!inverse) {
        return;
    }
    const Matrix& glyph = *fitted;
    set_alpha(1.0);
    set_fill(run.color);
    // The square root of the area scale is a mean size: 16 by 9 gives 12. The line width of bold
    // text is derived from it, as it is not scaled by the text matrix.
    const double em = std::sqrt(std::abs(glyph.determinant()));
    std::size_t at = 0;
    while (at < glyphs.size()) {
        // A stretch of glyphs in one face: one text object with one TJ, or a text matrix per
        // glyph where the origins leave the baseline.
        const pdf::FoundFace& face = *glyphs[at].face;
        std::size_t end = at + 1;
        while (end < glyphs.size() && glyphs[end].face == glyphs[at].face) {
            ++end;
        }
        std::vector<pdf::GlyphUse> uses;
        uses.reserve(end - at);
        for (std::size_t i = at; i < end; ++i) {
            uses.push_back({glyphs[i].glyph, glyphs[i].text});
        }
        // Each stretch reports its glyphs, even for a face used before, so that the embedded font
        // covers them.
        const std::string name = sink_.add_font(face.face, uses);
        Matrix shape = glyph;
        // The slant moves points sideways by 0.2 of their height and so leaves the baseline where
        // it is. The steps below can therefore be measured with the inverse of the upright matrix.
        if (face.needs_slant) {
            shape = Matrix{1, 0, 0.2, 1, 0, 0}.then(glyph); // a slant of about 11 degrees
        }
        bool on_baseline = true;
        std::vector<double> steps(end - at, 0.0);
        // The step from the last glyph to the next stretch is not needed, as that stretch starts
        // with a text matrix of its own.
        for (std::size_t i = at; i + 1 < end; ++i) {
            const Point step = inverse->apply_vector(
                {run.origins[i + 1].x - run.origins[i].x, run.origins[i + 1].y - run.origins[i].y});
            steps[i - at] = step.x;
            // A hundredth of an em off the baseline is tolerated and flattened; a TJ could not
            // show more, since it moves along the baseline alone.
            if (std::abs(step.y) > 0.01) {
                on_baseline = false;
            }
        }
        std::string ops;
        // These stroke settings bypass set_stroke_style(), so they are wrapped in q and Q;
        // otherwise states_ would no longer match the content. The Q also ends the rendering mode
        // set by Tr.
        if (face.needs_bold) {
            // No bold face: the outlines are stroked as well as filled, a thirtieth of an em.
            ops += "q " + colour_operands(run.color) + " RG " + number(em / 30, 4) + " w 0 j\n";
        }
        ops += "BT /" + name + " 1 Tf\n";
        if (face.needs_bold) {
            ops += "2 Tr\n";
        }
        auto text_matrix = [&](Point origin) {
            Matrix m = shape;
            m.e = origin.x;
            m.f = origin.y;
            return matrix_operands(m) + " Tm\n";
        };
        // Writes the glyph number as two bytes, high byte first: glyph 258 becomes 1 and 2.
        auto code = [&](std::size_t i) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(glyphs[i].glyph >> 8),
                                           static_cast<std::uint8_t>(glyphs[i].glyph & 0xFF)};
            platform::append_hex_bytes(ops, bytes);
        };
        if (on_baseline) {
            ops += text_matrix(run.origins[at]) + "[<";
            for (std::size_t i = at; i < end; ++i) {
                code(i);
                if (i + 1 < end) {
                    // TJ subtracts its numbers, in thousandths of an em. A width of 600 with a
                    // recorded step of 0.55 em gives 50, which draws the next glyph closer by that
                    // much. Differences under 0.5 are left out to keep the operators short.
                    const double adjust = width(i) - steps[i - at] * 1000;
                    if (std::abs(adjust) >= 0.5) {
                        ops += "> " + number(adjust, 1) + " <";
                    }
                }
            }
            ops += ">] TJ\n";
        } else {
            for (std::size_t i = at; i < end; ++i) {
                ops += text_matrix(run.origins[i]) + "<";
                code(i);
                ops += "> Tj\n";
            }
        }
        ops += "ET";
        if (face.needs_bold) {
            ops += "\nQ";
        }
        emit(ops);
        at = end;
    }
}

// Shows the run in one standard font with one byte per character, so what the font's encoding
// lacks becomes "?" and is counted in replaced_. The width of "?" then goes into natural, so the
// fitting measures what is really shown.
void PdfCanvas::draw_standard(const TextRun& run) {
    const StandardFont standard = standard_font_for(run.font);
    std::vector<unsigned char> codes;
    codes.reserve(run.text.size());
    std::vector<double> natural;
    natural.reserve(run.text.size());
    for (char32_t c : run.text) {
        auto code = standard == StandardFont::symbol ? symbol_code(c) : win_ansi_code(c);
        if (!code) {
            ++replaced_;
            code = '?';
        }
        codes.push_back(*code);
        natural.push_back(standard_font_advance(standard, *code));
    }
    const std::optional<Matrix> fitted = fitted_text_space(run, natural);
    const std::optional<Matrix> inverse = fitted ? fitted->inverse() : std::nullopt;
    if (!inverse) {
        return;
    }
    const Matrix& glyph = *fitted;
    // Where the origins follow one baseline, one TJ with kerning adjustments shows the run;
    // otherwise every character gets a text matrix of its own.
    bool on_baseline = true;
    std::vector<double> advances(codes.size(), 0.0);
    for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
        // Uses the inverse of the narrowed matrix, so the steps are in the em the glyphs are shown
        // with and the adjustments below make up just the remaining difference.
        const Point step = inverse->apply_vector(
            {run.origins[i + 1].x - run.origins[i].x, run.origins[i + 1].y - run.origins[i].y});
        advances[i] = step.x;
        if (std::abs(step.y) > 0.01) {
            on_baseline = false;
        }
    }
    set_alpha(1.0);
    set_fill(run.color);
    const std::string& font = font_resource(standard);
    std::string ops = "BT /" + font + " 1 Tf\n";
    auto text_matrix = [&](Point origin) {
        Matrix m = glyph;
        m.e = origin.x;
        m.f = origin.y;
        return matrix_operands(m) + " Tm\n";
    };
    if (on_baseline) {
        // The run has at least one character here, as draw_text() turns empty ones away.
        ops += text_matrix(run.origins.front()) + "[<";
        for (std::size_t i = 0; i < codes.size(); ++i) {
            platform::append_hex_bytes(ops, {&codes[i], 1});
            if (i + 1 < codes.size()) {
                // A negative result widens the gap: an advance of 0.5 em with a recorded step of
                // 0.52 gives -20.
                const double adjust =
                    standard_font_advance(standard, codes[i]) * 1000 - advances[i] * 1000;
                if (std::abs(adjust) >= 0.5) {
                    ops += "> " + number(adjust, 1) + " <";
                }
            }
        }
        ops += ">] TJ\n";
    } else {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            ops += text_matrix(run.origins[i]) + "<";
            platform::append_hex_bytes(ops, {&codes[i], 1});
            ops += "> Tj\n";
        }
    }
    ops += "ET";
    emit(ops);
}

} // namespace pdf::emf
