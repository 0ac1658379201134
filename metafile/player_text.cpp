// Text records of the metafile player.

#include "metafile/code_page.hpp"
#include "metafile/player.hpp"

#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace metafile {

namespace {

// Reads the extended and small text records of a metafile and draws them on the canvas.
// handle_text_record takes the fields out of the record, turns the stored units into char32_t
// slots and passes them with any recorded advances to draw_text. Text and advances are matched by
// index, so a decoder that dropped a slot would shift the glyphs after it. draw_text combines this
// with the font, alignment, colours and current position in dc_, lays the line out in logical
// units, and maps points to device space only as they go to the canvas.
std::u32string decode_utf16(const Record& r, std::uint64_t at, std::uint64_t count) {
    std::u32string text;
    text.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const char32_t c = r.u16(at + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const char32_t low = r.u16(at + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                text.push_back(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                // The second half keeps its own slot so the advances stay aligned.
                text.push_back(0x200B);
                ++i;
                continue;
            }
        }
        // A surrogate half without its partner becomes U+FFFD but still fills one slot, so the
        // result has exactly count entries.
        text.push_back(c >= 0xD800 && c < 0xE000 ? char32_t{0xFFFD} : c);
    }
    return text;
}

// Glyph numbers, two bytes or one each, as they stand.
std::u32string raw_glyphs(const Record& r, std::uint64_t at, std::uint64_t count, bool wide) {
    std::u32string glyphs;
    glyphs.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        glyphs.push_back(wide ? r.u16(at + 2 * i) : r.bytes(at + i, 1)[0]);
    }
    return glyphs;
}

} // namespace

// Returns true once a text record has been dealt with, even if draw_text chose to draw nothing,
// and false for other types. Damaged fields leave through RecordError.
bool Player::handle_text_record(const Record& r) {
    const std::uint32_t type = r.type();
    if (type == U_EMR_EXTTEXTOUTA || type == U_EMR_EXTTEXTOUTW) {
        // The A and W records share one layout, so the offset from the A structure serves both.
        const std::uint64_t et = offsetof(U_EMREXTTEXTOUTA, emrtext);
        const Point reference{static_cast<double>(r.i32(et)), static_cast<double>(r.i32(et + 4))};
        const std::uint32_t count = r.u32(et + 8);
        // Offsets are widened to 64 bits so that adding an index times an item size cannot wrap.
        const std::uint64_t off_string = r.u32(et + 12);
        const std::uint32_t options = r.u32(et + 16);
        std::optional<RectL> rect;
        // The rectangle is stored only when the no-rectangle flag is clear, and it pushes the
        // advance offset back by 16 bytes: with the text block at 36, that field is at 72 with a
        // rectangle and at 56 without.
        std::uint64_t off_dx_at = et + 20;
        if (!(options & U_ETO_NO_RECT)) {
            rect = r.rect(et + 20);
            off_dx_at += 16;
        }
        const std::uint64_t off_dx = r.u32(off_dx_at);
        const bool wide = type == U_EMR_EXTTEXTOUTW;
        // Must come before decoding, because the decoders reserve memory for count entries and
        // count is taken straight from the record.
        if (count > 0 && !r.holds(off_string, count, wide ? 2 : 1)) {
            throw RecordError("text past the end of its record");
        }
        count_points(count);
        // The glyph flag is tested first since glyph numbers are not characters and must not pass
        // through a character decoder. Otherwise wide text is UTF-16 and narrow text is read by
        // the font's charset.
        std::u32string text = (options & U_ETO_GLYPH_INDEX) ? raw_glyphs(r, off_string, count, wide)
                              : wide
                                  ? decode_utf16(r, off_string, count)
                                  : decode_code_page(r.bytes(off_string, count), dc_.font.charset);
        const bool pdy = (options & U_ETO_PDY) != 0;
        std::vector<double> dx, dy;
        // A missing or truncated advance table does not reject the record: dx stays empty and
        // draw_text measures the glyphs itself. With U_ETO_PDY each entry is an x, y pair, so
        // three characters need 24 bytes instead of 12.
        if (off_dx != 0 && count > 0 && r.holds(off_dx, count, pdy ? 8 : 4)) {
            for (std::uint32_t i = 0; i < count; ++i) {
                if (pdy) {
                    dx.push_back(r.i32(off_dx + 8ull * i));
                    dy.push_back(r.i32(off_dx + 8ull * i + 4));
                } else {
                    dx.push_back(r.i32(off_dx + 4ull * i));
                }
            }
        }
        draw_text(reference, std::move(text), dx, dy, options, rect);
        return true;
    }
    if (type == U_EMR_SMALLTEXTOUT) {
        const Point reference{static_cast<double>(r.i32(8)), static_cast<double>(r.i32(12))};
        const std::uint32_t count = r.u32(offsetof(U_EMRSMALLTEXTOUT, cChars));
        const std::uint32_t options = r.u32(offsetof(U_EMRSMALLTEXTOUT, fuOptions));
        // This record stores no string offset: the characters follow the fixed part directly, or
        // the rectangle when there is one.
        std::uint64_t at = sizeof(U_EMRSMALLTEXTOUT);
        std::optional<RectL> rect;
        if (!(options & U_ETO_NO_RECT)) {
            rect = r.rect(at);
            at += 16;
        }
        const bool narrow = (options & U_ETO_SMALL_CHARS) != 0;
        if (!r.holds(at, count, narrow ? 1 : 2)) {
            throw RecordError("text past the end of its record");
        }
        count_points(count);
        std::u32string text = (options & U_ETO_GLYPH_INDEX) ? raw_glyphs(r, at, count, !narrow)
                              : narrow ? decode_code_page(r.bytes(at, count), dc_.font.charset)
                                       : decode_utf16(r, at, count);
        // There is no advance table here, so both vectors are empty and the flag describing one is
        // cleared.
        draw_text(reference, std::move(text), {}, {}, options & ~std::uint32_t{U_ETO_PDY}, rect);
        return true;
    }
    return false;
}

// Works in a fixed order: em size, directions, advances, alignment, current position, then
// painting. Later steps use the width and offsets found by earlier ones.
void Player::draw_text(Point reference, std::u32string text, const std::vector<double>& dx,
                       const std::vector<double>& dy, std::uint32_t options,
                       std::optional<RectL> rect) {
    if (in_path()) {
        ++report_.skipped_records; // glyph outlines cannot join a path here
        return;
    }
    if (!transform_usable()) {
        ++report_.refused_records;
        return;
    }
    const Matrix m = dc_.logical_to_device();
    const Matrix page = dc_.page_to_device();
    const Font& font = dc_.font;
    // Glyph numbers of the recorded face: the canvas draws them in that face where it has it.
    const bool glyph_indices = (options & U_ETO_GLYPH_INDEX) != 0;
    const FontSpec font_spec{font.face, font.weight, font.italic, font.charset};
    const FontMetrics metrics = canvas_.metrics(font_spec);
    // Average device pixels per logical unit: factors of 2 across and 8 down give 4.
    const double scale = std::sqrt(std::abs(m.determinant()));
    double em = 0;
    // A negative height is the em size itself, a positive one is the whole cell. Height 24 with
    // ascent 0.9 and descent 0.3 gives an em of 20.
    if (font.height < 0) {
        em = -static_cast<double>(font.height);
    } else if (font.height > 0) {
        em = font.height / (metrics.ascent + metrics.descent);
    } else {
        em = 12 / scale; // the system's default size, about 12 device pixels
    }
    double stretch = 1;
    if (font.width != 0 && em > 0) {
        // Ratio of the requested average width to the natural one: width 5 with an average of 0.5
        // and an em of 20 gives 0.5. The clamp keeps extreme widths drawable.
        stretch = std::clamp(
            std::abs(static_cast<double>(font.width)) / (metrics.average_width * em), 0.05, 20.0);
    }
    // Baseline and up directions in logical units: the escapement turns the text
    // counterclockwise as seen on the device, whichever way the page axes point.
    const double angle = font.escapement / 10.0 * std::numbers::pi / 180;
    // The signs cancel a mirrored page axis. With both at 1, an escapement of 900 makes along (0,
    // -1) and up (-1, 0), so the text climbs.
    const double sx = page.a < 0 ? -1 : 1;
    const double sy = page.d < 0 ? -1 : 1;
    const Point along{sx * std::cos(angle), -sy * std::sin(angle)};
    const Point up{-sx * std::sin(angle), -sy * std::cos(angle)};

    std::vector<double> advances(text.size());
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Recorded advances are already in logical units and are used unscaled. Measured ones are
        // per em, hence the factors em and stretch.
        advances[i] = i < dx.size()   ? dx[i]
                      : glyph_indices ? canvas_.glyph_advance(font_spec, text[i]) * em * stretch
                                      : canvas_.advance(font_spec, text[i]) * em * stretch;
        width += advances[i];
    }
    // With this flag the current position replaces the reference point of the record.
    if (dc_.text_align & U_TA_UPDATECP) {
        reference = dc_.current;
    }
    double shift = 0;
    // The horizontal choice is a two-bit field and U_TA_CENTER contains the bit of U_TA_RIGHT, so
    // the masked value is compared as a whole. U_TA_BASELINE serves as the vertical mask in the
    // same way.
    switch (dc_.text_align & U_TA_CENTER) {
    case U_TA_RIGHT:
        shift = -width;
        break;
    case U_TA_CENTER:
        shift = -width / 2;
        break;
    default:
        break;
    }
    double lift = 0;
    switch (dc_.text_align & U_TA_BASELINE) {
    case U_TA_BASELINE:
        lift = 0;
        break;
    case U_TA_BOTTOM:
        lift = metrics.descent * em;
        break;
    default:
        // Top alignment puts the baseline below the reference: ascent 0.9 and em 20 give a lift of
        // -18.
        lift = -metrics.ascent * em;
        break;
    }
    // Maps a distance along the line and a height above the baseline to a logical point, with
    // alignment included.
    auto at = [&](double a, double u) {
        return Point{reference.x + (shift + a) * along.x + (lift + u) * up.x,
                     reference.y + (shift + a) * along.y + (lift + u) * up.y};
    };
    // Passing -lift cancels the vertical alignment, so the current position stays on the reference
    // line. Right-aligned text of width 100 at x 300 leaves it at 200, and centred text leaves it
    // alone. reference is a copy, so this does not move the text drawn below.
    if (dc_.text_align & U_TA_UPDATECP) {
        if ((dc_.text_align & U_TA_CENTER) == U_TA_LEFT) {
            dc_.current = at(width, -lift);
        } else if ((dc_.text_align & U_TA_CENTER) == U_TA_RIGHT) {
            dc_.current = at(0, -lift);
        }
    }

    apply_clip();
    // Runs before the empty-text return, because an opaque rectangle is painted even with no
    // characters. It also takes the place of the cell background, so at most one of them is
    // filled.
    if ((options & U_ETO_OPAQUE) && rect) {
        Path box;
        box.add_polygon({m.apply({double(rect->left), double(rect->top)}),
                         m.apply({double(rect->right), double(rect->top)}),
                         m.apply({double(rect->right), double(rect->bottom)}),
                         m.apply({double(rect->left), double(rect->bottom)})});
        canvas_.fill(box, FillRule::nonzero, dc_.bk_color, 1);
    } else if (dc_.bk_opaque && !text.empty()) {
        Path cell;
        cell.add_polygon(
            {m.apply(at(0, -metrics.descent * em)), m.apply(at(width, -metrics.descent * em)),
             m.apply(at(width, metrics.ascent * em)), m.apply(at(0, metrics.ascent * em))});
        canvas_.fill(cell, FillRule::nonzero, dc_.bk_color, 1);
    }
    if (text.empty()) {
        return;
    }

    TextRun run;
    run.font = font_spec;
    run.color = dc_.text_color;
    run.glyph_indices = glyph_indices;
    const Point g_along = m.apply_vector({along.x * em * stretch, along.y * em * stretch});
    const Point g_up = m.apply_vector({up.x * em, up.y * em});
    // Device vectors for one em along the baseline and one em up. The translation is zero because
    // each glyph has its own origin.
    run.glyph_space = {g_along.x, g_along.y, g_up.x, g_up.y, 0, 0};
    double a = 0, u = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x200B && !glyph_indices) {
            a += advances[i]; // second half of a surrogate pair: nothing to show
            continue;
        }
        run.text.push_back(text[i]);
        // The origin is taken before this glyph's advances are added, so they move only the glyphs
        // after it.
        run.origins.push_back(m.apply(at(a, u)));
        a += advances[i];
        if (i < dy.size()) {
            u -= dy[i];
        }
    }
    const bool clipped = (options & U_ETO_CLIPPED) && rect;
    if (clipped) {
        Path box;
        box.add_polygon({m.apply({double(rect->left), double(rect->top)}),
                         m.apply({double(rect->right), double(rect->top)}),
                         m.apply({double(rect->right), double(rect->bottom)}),
                         m.apply({double(rect->left), double(rect->bottom)})});
        // The saved state is restored after the bars, so underline and strike-out are clipped with
        // the glyphs.
        canvas_.save();
        canvas_.clip(box, FillRule::nonzero);
    }
    canvas_.draw_text(run);
    // Underline and strike-out as bars along the baseline.
    auto bar = [&](double offset, double thickness) {
        Path p;
        p.add_polygon({m.apply(at(0, offset)), m.apply(at(width, offset)),
                       m.apply(at(width, offset + thickness)), m.apply(at(0, offset + thickness))});
        canvas_.fill(p, FillRule::nonzero, dc_.text_color, 1);
    };
    // At least about one device pixel: em 20 gives 1.2, but at scale 0.5 a pixel is 2 units, so 2
    // is used.
    const double thickness = std::max(em * 0.06, 1 / std::max(scale, 1e-9));
    if (font.underline) {
        bar(-em * 0.12 - thickness, thickness);
    }
    if (font.strikeout) {
        bar(em * 0.26, thickness);
    }
    if (clipped) {
        canvas_.restore();
    }
}

} // namespace metafile
