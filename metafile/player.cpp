/*
 * Plays an enhanced metafile from memory: each record changes the drawing state, changes the
 * object table or draws on the canvas. play() reads the records in order and play_record() offers
 * each to a chain of handlers until one claims it. State records edit dc_, which SAVEDC copies to
 * saved_ and RESTOREDC brings back; object records fill objects_, from which a selection copies
 * pens, brushes and fonts into dc_. Damage and spent budgets travel as exceptions up to play(),
 * which turns them into the report's error. A record that is well formed but cannot be carried out
 * is counted as refused, and playback goes on.
 */
#include "metafile/player.hpp"

#include "metafile/dib.hpp"

#include <uemf.h>

#include <algorithm>
#include <cmath>

namespace metafile {

namespace {

// The high bit marks a built-in object: 0x80000005 is stock object 5 and is not looked up in
// objects_.
constexpr std::uint32_t stock_flag = 0x80000000u;
// Bounds objects_ to 65,535 entries, since store_object() also refuses index 0.
constexpr std::uint32_t max_object_index = 0xFFFF;
constexpr std::uint32_t emf_plus_signature = 0x2B464D45; // "EMF+"

// The record types this player reads fields of; libUEMF's checks run on each of them first.
bool interpreted(std::uint32_t type) {
    // play_record() runs the library's checks only for types listed here. A handler for a new type
    // needs its entry too, or it would read fields of a record that was not checked.
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTEXTEX:
    case U_EMR_SETVIEWPORTORGEX:
    case U_EMR_SETPIXELV:
    case U_EMR_SETMAPMODE:
    case U_EMR_SETBKMODE:
    case U_EMR_SETPOLYFILLMODE:
    case U_EMR_SETROP2:
    case U_EMR_SETTEXTALIGN:
    case U_EMR_SETTEXTCOLOR:
    case U_EMR_SETBKCOLOR:
    case U_EMR_OFFSETCLIPRGN:
    case U_EMR_MOVETOEX:
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX:
    case U_EMR_SAVEDC:
    case U_EMR_RESTOREDC:
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM:
    case U_EMR_SELECTOBJECT:
    case U_EMR_CREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_DELETEOBJECT:
    case U_EMR_ANGLEARC:
    case U_EMR_ELLIPSE:
    case U_EMR_RECTANGLE:
    case U_EMR_ROUNDRECT:
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_SELECTPALETTE:
    case U_EMR_CREATEPALETTE:
    case U_EMR_SETPALETTEENTRIES:
    case U_EMR_RESIZEPALETTE:
    case U_EMR_LINETO:
    case U_EMR_ARCTO:
    case U_EMR_POLYDRAW:
    case U_EMR_SETARCDIRECTION:
    case U_EMR_SETMITERLIMIT:
    case U_EMR_BEGINPATH:
    case U_EMR_ENDPATH:
    case U_EMR_CLOSEFIGURE:
    case U_EMR_FILLPATH:
    case U_EMR_STROKEANDFILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_WIDENPATH:
    case U_EMR_SELECTCLIPPATH:
    case U_EMR_ABORTPATH:
    case U_EMR_COMMENT:
    case U_EMR_FILLRGN:
    case U_EMR_FRAMERGN:
    case U_EMR_PAINTRGN:
    case U_EMR_EXTSELECTCLIPRGN:
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_MASKBLT:
    case U_EMR_PLGBLT:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
    case U_EMR_POLYDRAW16:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_SMALLTEXTOUT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
    case U_EMR_GRADIENTFILL:
        return true;
    default:
        return false;
    }
}

// Records that change nothing visible, or only what the player does not model.
bool harmless(std::uint32_t type) {
    // Consulted only after every handler has declined a record, and its one effect is on the
    // count: a type listed here is not reported as skipped.
    switch (type) {
    case U_EMR_SETBRUSHORGEX:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETSTRETCHBLTMODE:
    case U_EMR_SETCOLORADJUSTMENT:
    case U_EMR_SETMETARGN:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_FLATTENPATH:
    case U_EMR_SETICMMODE:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_SETCOLORSPACE:
    case U_EMR_DELETECOLORSPACE:
    case U_EMR_SETLAYOUT:
    case U_EMR_SETICMPROFILEA:
    case U_EMR_SETICMPROFILEW:
    case U_EMR_COLORCORRECTPALETTE:
    case U_EMR_CREATECOLORSPACEW:
    case U_EMR_COLORMATCHTOTARGETW:
    case U_EMR_SETLINKEDUFIS:
    case U_EMR_SETTEXTJUSTIFICATION:
    case U_EMR_FORCEUFIMAPPING:
    case U_EMR_PIXELFORMAT:
    case U_EMR_GLSRECORD:
    case U_EMR_GLSBOUNDEDRECORD:
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_NAMEDESCAPE:
    case U_EMR_HEADER:
        return true;
    default:
        return false;
    }
}

// The six floats lie in the record in the order of Matrix's members a to f, so they need no
// rearranging.
Matrix read_xform(const Record& r, std::uint64_t at) {
    return {r.f32(at),      r.f32(at + 4),  r.f32(at + 8),
            r.f32(at + 12), r.f32(at + 16), r.f32(at + 20)};
}

// The determinant gets its own finiteness test because finite entries can overflow it: a = d =
// 1e200 gives infinity.
bool usable(const Matrix& m) {
    const double det = m.determinant();
    return m.is_finite() && std::isfinite(det) && det != 0;
}

Pen stock_pen(Rgb colour, bool invisible) {
    Pen p;
    p.color = colour;
    p.invisible = invisible;
    return p;
}

Brush stock_brush(std::uint8_t grey, bool hollow) {
    Brush b;
    b.kind = hollow ? Brush::Kind::hollow : Brush::Kind::solid;
    b.color = {grey, grey, grey};
    return b;
}

} // namespace

Player::Player(Canvas& canvas, PlaybackLimits limits) : canvas_(canvas), limits_(limits) {}

PlaybackReport Player::play(std::span<const std::uint8_t> bytes) {
    report_ = {};
    try {
        RecordReader reader(bytes);
        header_ = reader.header();
        // SETMAPMODE hands these densities to dc_, so they must be set before the first record is
        // played.
        metrics_ = {header_.pixels_per_mm_x(), header_.pixels_per_mm_y()};
        canvas_.save(); // the level the metafile's clip lives in
        while (auto record = reader.next()) {
            // The count goes up before the test: with a limit of 1000 the thousandth record is
            // played, and the next one throws without being played.
            if (++report_.records > limits_.max_records) {
                throw BudgetExhausted("too many records");
            }
            play_record(*record);
            // handle_comment() sets this flag while the record plays, so it is tested after each
            // one. What earlier records drew is already on the canvas.
            if (emf_plus_only_) {
                report_.emf_plus_only = true;
                report_.error = "EMF+ drawing is not supported";
                break;
            }
        }
        if (emf_plus_seen_ && drawing_records_ == 0 && report_.error.empty()) {
            // EMF+ records and no GDI drawing besides them, whatever the header claims.
            report_.emf_plus_only = true;
            report_.error = "EMF+ drawing is not supported";
        }
        report_.completed = report_.error.empty();
    } catch (const RecordError& e) {
        report_.error = e.what();
    } catch (const BudgetExhausted& e) {
        report_.error = std::string("playback budget used up: ") + e.what();
    }
    canvas_.restore();
    return report_;
}

// The total runs over the whole playback, not over one record, so many small shapes use up the
// budget as surely as one large one. Reaching the limit exactly is allowed; the throw ends
// playback.
void Player::count_points(std::uint64_t n) {
    points_used_ += n;
    if (points_used_ > limits_.max_points) {
        throw BudgetExhausted("too many points");
    }
}

void Player::count_pixels(std::uint64_t n) {
    pixels_used_ += n;
    if (pixels_used_ > limits_.max_image_pixels) {
        throw BudgetExhausted("too many bitmap pixels");
    }
}

// The order matters: the library's checks come before any handler reads a field, and the first
// handler to return true ends the search. A handler must therefore return true even for a record
// it refuses, or the record would also be counted as skipped.
void Player::play_record(const Record& r) {
    if (interpreted(r.type()) && !r.passes_library_checks()) {
        throw RecordError("damaged record of type " + std::to_string(r.type()));
    }
    if (r.type() == U_EMR_COMMENT) {
        handle_comment(r);
        return;
    }
    if (handle_state_record(r) || handle_object_record(r) || handle_clip_record(r)) {
        return;
    }
    if (handle_path_record(r) || handle_drawing_record(r) || handle_text_record(r) ||
        handle_bitmap_record(r)) {
        // Only the four handlers above raise this count. play() uses it to tell a picture that
        // exists solely as EMF+ records from one with GDI drawing besides them, so state and
        // object records must stay out of it.
        ++drawing_records_;
        return;
    }
    if (!harmless(r.type()) && r.type() != U_EMR_EOF) {
        ++report_.skipped_records;
    }
}

void Player::handle_comment(const Record& r) {
    // EMF+ records ride in comments; only the header's dual flag matters here.
    const std::uint32_t length = r.u32(offsetof(U_EMRCOMMENT, cbData));
    // 16 bytes are the least that hold the 4-byte signature and the 12-byte header of one EMF+
    // record. The test also keeps the reads below inside the comment's data.
    if (!r.holds(offsetof(U_EMRCOMMENT, Data), length, 1) || length < 4 + 12) {
        return;
    }
    const std::uint64_t data = offsetof(U_EMRCOMMENT, Data);
    if (r.u32(data) != emf_plus_signature) {
        return;
    }
    emf_plus_seen_ = true;
    const std::uint16_t type = r.u16(data + 4);
    const std::uint16_t flags = r.u16(data + 6);
    // With flags = 1 the picture is present in both forms, and playback goes on with the GDI
    // records. Only the EMF+ record directly after the signature is looked at.
    if (type == 0x4001 && (flags & 1) == 0) {
        // An EMF+ header without the dual flag: the GDI records do not hold the picture.
        emf_plus_only_ = true;
    }
}

// Red sits in the lowest byte: 0x00FF8000 is red 0, green 128, blue 255. With a top byte of 1 the
// low 16 bits index the selected palette, so 0x01000003 takes its entry 3; a missing palette or
// entry gives black. The colour is settled when the record plays, so later palette changes do not
// reach pens, brushes or text colours already set.
Rgb Player::colour(std::uint32_t colorref) const {
    const Rgb rgb{static_cast<std::uint8_t>(colorref & 0xFF),
                  static_cast<std::uint8_t>((colorref >> 8) & 0xFF),
                  static_cast<std::uint8_t>((colorref >> 16) & 0xFF)};
    if ((colorref >> 24) == 1) { // PALETTEINDEX
        auto found = objects_.find(dc_.palette);
        if (found != objects_.end()) {
            if (const auto* palette = std::get_if<Palette>(&found->second)) {
                const std::size_t index = colorref & 0xFFFF;
                if (index < palette->entries.size()) {
                    return palette->entries[index];
                }
            }
        }
        return {};
    }
    return rgb;
}

// Tests the whole logical-to-device map, not just the world transform that SETWORLDTRANSFORM has
// already vetted.
bool Player::transform_usable() const { return usable(dc_.logical_to_device()); }

bool Player::handle_state_record(const Record& r) {
    // The first 8 bytes of a record are its type and size, so its own fields begin at offset 8.
    switch (r.type()) {
    case U_EMR_SETMAPMODE:
        dc_.set_map_mode(static_cast<int>(r.u32(8)), metrics_);
        return true;
    case U_EMR_SETWINDOWEXTEX:
        dc_.set_window_ext(r.i32(8), r.i32(12));
        return true;
    case U_EMR_SETVIEWPORTEXTEX:
        dc_.set_viewport_ext(r.i32(8), r.i32(12));
        return true;
    case U_EMR_SETWINDOWORGEX:
        dc_.window_org = {static_cast<double>(r.i32(8)), static_cast<double>(r.i32(12))};
        return true;
    case U_EMR_SETVIEWPORTORGEX:
        dc_.viewport_org = {static_cast<double>(r.i32(8)), static_cast<double>(r.i32(12))};
        return true;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        const double xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
        // Numerator and divisor come in pairs, x before y: an extent of 1000 with 3 and 2 becomes
        // 1500. A zero divisor would make the extent infinite or NaN, so the whole record is
        // refused, including the axis that could be scaled.
        if (xd == 0 || yd == 0) {
            ++report_.refused_records;
            return true;
        }
        if (r.type() == U_EMR_SCALEVIEWPORTEXTEX) {
            dc_.set_viewport_ext(dc_.viewport_ext.x * xn / xd, dc_.viewport_ext.y * yn / yd);
        } else {
            dc_.set_window_ext(dc_.window_ext.x * xn / xd, dc_.window_ext.y * yn / yd);
        }
        return true;
    }
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const Matrix m = read_xform(r, 8);
        Matrix result = m;
        if (r.type() == U_EMR_MODIFYWORLDTRANSFORM) {
            // Left multiplication applies the record's matrix before the current one, right
            // multiplication after it. With a world shift of 10 and a record scaling by 2, x = 1
            // goes to 2 and then 12 on the left, but to 11 and then 22 on the right. The identity
            // mode ignores the record's matrix.
            switch (r.u32(offsetof(U_EMRMODIFYWORLDTRANSFORM, iMode))) {
            case U_MWT_IDENTITY:
                result = Matrix{};
                break;
            case U_MWT_LEFTMULTIPLY:
                result = m.then(dc_.world);
                break;
            case U_MWT_RIGHTMULTIPLY:
                result = dc_.world.then(m);
                break;
            case 4: // set
                break;
            default:
                ++report_.refused_records;
                return true;
            }
        }
        // The product is tested, not just the record's matrix, because two usable matrices can
        // multiply to one that overflows. A refused record leaves the old transform in force.
        if (!usable(result)) {
            ++report_.refused_records; // a singular transform would collapse the drawing
            return true;
        }
        dc_.world = result;
        return true;
    }
    case U_EMR_SAVEDC:
        // Every level is a full copy of dc_, so the limit bounds the memory a run of SAVEDC
        // records can take.
        if (saved_.size() < limits_.max_saved_states) {
            saved_.push_back(dc_);
        } else {
            ++report_.refused_records;
        }
        return true;
    case U_EMR_RESTOREDC: {
        const std::int64_t relative = r.i32(8);
        // Negative: that many levels back; positive: the level with that number.
        const std::int64_t level =
            relative < 0 ? static_cast<std::int64_t>(saved_.size()) + relative : relative - 1;
        // With three saved levels, -1 gives 3 - 1 = 2, the newest, and 1 gives 0, the oldest; 0
        // gives -1 and is refused.
        if (level < 0 || level >= static_cast<std::int64_t>(saved_.size())) {
            ++report_.refused_records;
            return true;
        }
        dc_ = saved_[static_cast<std::size_t>(level)];
        // Drops the restored level together with every newer one, so the same level cannot be
        // restored twice.
        saved_.resize(static_cast<std::size_t>(level));
        return true;
    }
    case U_EMR_SETBKMODE:
        dc_.bk_opaque = r.u32(8) == 2;
        return true;
    case U_EMR_SETPOLYFILLMODE:
        dc_.winding_fill = r.u32(8) == 2;
        return true;
    case U_EMR_SETROP2:
        dc_.rop2 = static_cast<int>(r.u32(8));
        return true;
    case U_EMR_SETTEXTALIGN:
        dc_.text_align = r.u32(8);
        return true;
    case U_EMR_SETTEXTCOLOR:
        dc_.text_color = colour(r.u32(8));
        return true;
    case U_EMR_SETBKCOLOR:
        dc_.bk_color = colour(r.u32(8));
        return true;
    case U_EMR_SETARCDIRECTION:
        dc_.arcs_clockwise = r.u32(8) == U_AD_CLOCKWISE;
        return true;
    case U_EMR_SETMITERLIMIT: {
        // Stored as an integer by the format, as a float by some writers.
        const std::uint32_t raw = r.u32(8);
        double limit = raw;
        // The bits of a float of 1 or more, read as an integer, are far above this bound: 10.0 is
        // stored as 0x41200000. A plain integer 10 stays below it and is taken as it is.
        if (raw > 0x10000) {
            limit = r.f32(8);
        }
        // Finiteness is tested first because std::clamp would let a NaN through.
        dc_.miter_limit = std::isfinite(limit) ? std::clamp(limit, 1.0, 100.0) : 10.0;
        return true;
    }
    case U_EMR_MOVETOEX:
        dc_.current = {static_cast<double>(r.i32(8)), static_cast<double>(r.i32(12))};
        // dc_.current stays in logical units while path_ holds device points, so a later change of
        // transform does not move what the path already has. Under an unusable transform only the
        // logical position is updated.
        if (in_path() && transform_usable()) {
            path_.move_to(to_device(dc_.current));
        }
        return true;
    default:
        return false;
    }
}

// The pointer leads into the table itself, so changes through it last, and it must not be used
// after the entry is erased. Callers still have to ask which kind of object it holds.
Player::Object* Player::object_at(std::uint32_t index) {
    auto found = objects_.find(index);
    return found == objects_.end() ? nullptr : &found->second;
}

void Player::store_object(std::uint32_t index, Object object) {
    if (index == 0 || index > max_object_index) {
        ++report_.refused_records; // outside the object table
        return;
    }
    // Creating at an index in use replaces the old object. Copies of it already selected into dc_
    // are not affected.
    objects_[index] = std::move(object);
}

Player::Object Player::stock_object(std::uint32_t index) {
    // A number without a case, such as 9, yields the empty alternative; select_object() then
    // counts a refusal and brush_at() returns nullopt.
    switch (index & ~stock_flag) {
    case 0:
        return stock_brush(255, false);
    case 1:
        return stock_brush(192, false);
    case 2:
        return stock_brush(128, false);
    case 3:
        return stock_brush(64, false);
    case 4:
        return stock_brush(0, false);
    case 5:
        return stock_brush(0, true);
    case 6:
        return stock_pen({255, 255, 255}, false);
    case 7:
        return stock_pen({0, 0, 0}, false);
    case 8:
        return stock_pen({0, 0, 0}, true);
    case 10:
    case 11:
    case 16: {
        Font font;
        font.face = u"Courier New";
        return font;
    }
    case 12:
    case 13:
    case 14:
    case 17:
        return Font{};
    case 15:
        return Palette{};
    case 18:
        return stock_brush(255, false); // DC brush: white until changed
    case 19:
        return stock_pen({0, 0, 0}, false); // DC pen: black until changed
    default:
        return std::monostate{};
    }
}

std::optional<Brush> Player::brush_at(std::uint32_t index) {
    if (index & stock_flag) {
        const Object stock = stock_object(index);
        // Returned by value because the stock object lives only in this block; a pointer to it
        // would dangle.
        if (const auto* brush = std::get_if<Brush>(&stock)) {
            return *brush;
        }
        return std::nullopt;
    }
    const Object* object = object_at(index);
    const auto* brush = object ? std::get_if<Brush>(object) : nullptr;
    return brush ? std::optional<Brush>(*brush) : std::nullopt;
}

void Player::select_object(std::uint32_t index) {
    // Declared out here because object may point to it until the end of the function.
    Object stock;
    const Object* object = nullptr;
    if (index & stock_flag) {
        stock = stock_object(index);
        object = &stock;
        // dc_ keeps a palette by index, not by copy, so a stock palette is handled before the
        // copying below. A palette from the object table falls through to the refusal at the end:
        // it is selected with SELECTPALETTE.
        if (std::holds_alternative<Palette>(stock)) {
            dc_.palette = index;
            return;
        }
    } else {
        object = object_at(index);
    }
    if (!object) {
        ++report_.refused_records;
        return;
    }
    if (const auto* pen = std::get_if<Pen>(object)) {
        dc_.pen = *pen;
    } else if (const auto* brush = std::get_if<Brush>(object)) {
        dc_.brush = *brush;
    } else if (const auto* font = std::get_if<Font>(object)) {
        dc_.font = *font;
    } else {
        ++report_.refused_records;
    }
}

// Builds a pattern brush from the bitmap inside a record: checks that both parts lie in the
// record, decodes the bitmap, charges it to the budgets and works out its average colour. On
// nullopt the caller stores a grey brush instead.
std::optional<Brush> Player::brush_from_dib(const Record& r, std::uint32_t usage,
                                            std::uint64_t off_bmi, std::uint64_t cb_bmi,
                                            std::uint64_t off_bits, std::uint64_t cb_bits,
                                            bool monochrome_record) {
    // 12 bytes is the size of the smallest DIB header, the core header.
    if (!r.holds(off_bmi, cb_bmi, 1) || !r.holds(off_bits, cb_bits, 1) || cb_bmi < 12) {
        return std::nullopt;
    }
    const auto info = r.bytes(off_bmi, cb_bmi);
    const auto format = dib_format(info);
    if (!format) {
        return std::nullopt;
    }
    Brush brush;
    brush.kind = Brush::Kind::pattern;
    // A one-bit pattern of CreateMonoBrush takes the text and background colours when used.
    brush.monochrome = monochrome_record && format->bits_per_pixel == 1;
    DibOptions options;
    // One pattern may have at most 1,048,576 pixels, such as 1024 by 1024, even where the limit
    // for other bitmaps is higher.
    options.max_pixels = std::min<std::uint64_t>(limits_.max_bitmap_pixels, 1u << 20);
    options.palette_indices = usage == U_DIB_PAL_COLORS;
    std::string why;
    auto bitmap = decode_dib(info, r.bytes(off_bits, cb_bits), options, &why);
    if (!bitmap) {
        return std::nullopt;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(bitmap->width) * bitmap->height;
    // The two limits act differently: running out here throws and ends playback, while a full
    // pattern store below costs only this brush.
    count_pixels(pixels);
    // Pattern brushes stay in the object table: bound what all of them hold together.
    if (pattern_pixels_held_ + pixels > limits_.max_pattern_pixels) {
        return std::nullopt;
    }
    // DELETEOBJECT does not lower this total: a copy of the brush in dc_ or saved_ can keep the
    // bitmap alive after its table entry is gone.
    pattern_pixels_held_ += pixels;
    // The pattern's average colour stands in where a pattern cannot be tiled.
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < bitmap->height; ++y) {
        for (int x = 0; x < bitmap->width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Decoded rows hold three bytes per pixel. The division below truncates, so a
                // pattern of one black and one white pixel averages to 255 / 2 = 127.
                sum[c] += bitmap->row(y)[x * 3 + c];
            }
        }
    }
    const std::uint64_t n = static_cast<std::uint64_t>(bitmap->width) * bitmap->height;
    brush.color = {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                   static_cast<std::uint8_t>(sum[2] / n)};
    // The bitmap is moved from here, so every read of it must come before. The table, dc_ and the
    // saved states then share this one bitmap when the brush is copied.
    brush.pattern = std::make_shared<const imaging::Bitmap>(std::move(*bitmap));
    return brush;
}

bool Player::handle_object_record(const Record& r) {
    switch (r.type()) {
    case U_EMR_SELECTOBJECT:
        select_object(r.u32(8));
        return true;
    case U_EMR_DELETEOBJECT: {
        // The selected copy in the device context stays usable, as on the system.
        const std::uint32_t index = r.u32(8);
        if (objects_.erase(index) == 0) {
            ++report_.refused_records;
        }
        return true;
    }
    case U_EMR_CREATEPEN: {
        Pen pen;
        pen.style = r.u32(offsetof(U_EMRCREATEPEN, lopn));
        pen.width = r.i32(offsetof(U_EMRCREATEPEN, lopn) + 4);
        // The colour is at 12 because the width is stored as a point: 4 bytes of style, then 8 for
        // x and y, of which only x is read.
        pen.color = colour(r.u32(offsetof(U_EMRCREATEPEN, lopn) + 12));
        pen.invisible = (pen.style & U_PS_STYLE_MASK) == U_PS_NULL;
        store_object(r.u32(8), pen);
        return true;
    }
    case U_EMR_EXTCREATEPEN: {
        const std::uint64_t elp = offsetof(U_EMREXTCREATEPEN, elp);
        Pen pen;
        pen.extended = true;
        pen.style = r.u32(elp);
        pen.width = r.u32(elp + 4);
        const std::uint32_t brush_style = r.u32(elp + 8);
        pen.color = colour(r.u32(elp + 12));
        pen.invisible = (pen.style & U_PS_STYLE_MASK) == U_PS_NULL || brush_style == U_BS_NULL;
        const std::uint32_t entries = r.u32(elp + 20);
        // All the declared entries must fit in the record, or the pen gets no dashes at all. Of
        // those that fit, the first 16 are kept.
        if ((pen.style & U_PS_STYLE_MASK) == U_PS_USERSTYLE && r.holds(elp + 24, entries, 4)) {
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(entries, 16); ++i) {
                pen.user_dashes.push_back(r.u32(elp + 24 + 4ull * i));
            }
        }
        store_object(r.u32(8), pen);
        return true;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
        const std::uint64_t lb = offsetof(U_EMRCREATEBRUSHINDIRECT, lb);
        Brush brush;
        const std::uint32_t style = r.u32(lb);
        brush.color = colour(r.u32(lb + 4));
        brush.hatch = r.u32(lb + 8);
        switch (style) {
        case U_BS_SOLID:
            brush.kind = Brush::Kind::solid;
            break;
        case U_BS_NULL:
            brush.kind = Brush::Kind::hollow;
            break;
        case U_BS_HATCHED:
            // A hatch number past the last known one gives a solid brush in the same colour.
            brush.kind = brush.hatch <= U_HS_DIAGCROSS ? Brush::Kind::hatched : Brush::Kind::solid;
            break;
        default:
            brush.kind = Brush::Kind::solid; // patterns come through their own records
            break;
        }
        store_object(r.u32(8), brush);
        return true;
    }
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        // Both records share one layout.
        auto brush = brush_from_dib(r, r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, iUsage)),
                                    r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, offBmi)),
                                    r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, cbBmi)),
                                    r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, offBits)),
                                    r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, cbBits)),
                                    r.type() == U_EMR_CREATEMONOBRUSH);
        if (!brush) {
            ++report_.refused_records;
            brush = Brush{};
            brush->color = {128, 128, 128};
        }
        store_object(r.u32(8), *brush);
        return true;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        const std::uint64_t lf = offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw);
        Font font;
        font.height = r.i32(lf);
        font.width = r.i32(lf + 4);
        font.escapement = r.i32(lf + 8);
        font.weight = r.i32(lf + 16);
        font.italic = r.u8(lf + 20) != 0;
        font.underline = r.u8(lf + 21) != 0;
        font.strikeout = r.u8(lf + 22) != 0;
        font.charset = r.u8(lf + 23);
        font.face.clear();
        // The name is UTF-16 in a field of 32 units. Reading stops at the first zero, after 32
        // units where no zero ends the name, or at the end of a shorter record.
        for (std::uint64_t i = 0; i < 32 && r.holds(lf + 28 + 2 * i, 1, 2); ++i) {
            const char16_t c = r.u16(lf + 28 + 2 * i);
            if (c == 0) {
                break;
            }
            font.face.push_back(c);
        }
        store_object(r.u32(8), font);
        return true;
    }
    case U_EMR_CREATEPALETTE: {
        const std::uint64_t lgpl = offsetof(U_EMRCREATEPALETTE, lgpl);
        const std::uint16_t count = r.u16(lgpl + 2);
        // The count is a 16-bit field of the record, so it is checked against the record's length
        // before the loop trusts it. Each entry takes 4 bytes, of which the first three are red,
        // green and blue.
        if (!r.holds(lgpl + 4, count, 4)) {
            throw RecordError("palette entries past the end of the record");
        }
        Palette palette;
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint64_t at = lgpl + 4 + 4ull * i;
            palette.entries.push_back({r.u8(at), r.u8(at + 1), r.u8(at + 2)});
        }
        store_object(r.u32(8), palette);
        return true;
    }
    case U_EMR_SELECTPALETTE:
        // Only the index is kept, unchecked; colour() looks it up at each use, so a palette
        // changed or created later under this index takes effect.
        dc_.palette = r.u32(8);
        return true;
    case U_EMR_SETPALETTEENTRIES: {
        const std::uint32_t start = r.u32(12);
        const std::uint32_t count = r.u32(16);
        if (!r.holds(20, count, 4)) {
            throw RecordError("palette entries past the end of the record");
        }
        Object* object = object_at(r.u32(8));
        auto* palette = object ? std::get_if<Palette>(object) : nullptr;
        if (!palette) {
            ++report_.refused_records;
            return true;
        }
        // Entries past the palette's end are dropped: with 16 entries, start 14 and count 4, only
        // 14 and 15 change. The sum is taken in 64 bits so that a start near the 32-bit maximum
        // cannot wrap round to the first entries.
        for (std::uint32_t i = 0;
             i < count && start + static_cast<std::uint64_t>(i) < palette->entries.size(); ++i) {
            const std::uint64_t at = 20 + 4ull * i;
            palette->entries[start + i] = {r.u8(at), r.u8(at + 1), r.u8(at + 2)};
        }
        return true;
    }
    case U_EMR_RESIZEPALETTE: {
        Object* object = object_at(r.u32(8));
        auto* palette = object ? std::get_if<Palette>(object) : nullptr;
        if (!palette) {
            ++report_.refused_records;
            return true;
        }
        // A request for 5000 entries gives 1024, which bounds the memory. Entries added by growing
        // are black, and shrinking discards the last ones.
        palette->entries.resize(std::min<std::uint32_t>(r.u32(12), 1024));
        return true;
    }
    default:
        return false;
    }
}

} // namespace metafile
