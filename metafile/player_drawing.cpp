// Lines, shapes, paths, regions and clipping of the metafile player.

#include "metafile/player.hpp"
#include "metafile/shapes.hpp"

#include <uemf.h>

#include <algorithm>
#include <cmath>

namespace metafile {

namespace {

// Turns drawing, path and clip records into fills, strokes and clips on the canvas. Each of the
// three handlers returns false for a record type it does not take. Lines, curves and boxes are
// built as logical paths and go to fill_and_stroke, which appends them to the open path or
// transforms them to device units for fill_device_path and stroke_device_path. Those two call
// apply_clip first, which compares dc_.clip_id with the id it applied last. path_ holds device
// units, so the path records fill it, stroke it or clip with it without another transform.
constexpr double hatch_spacing = 8; // device pixels, as the system's 8×8 hatch patterns
constexpr std::size_t max_clip_paths = 32;
// Only pt_closefigure is a flag. pt_moveto has the bits of both pt_lineto and pt_bezierto (0x02 |
// 0x04), so the kinds must be compared for equality after the flag is masked off, not tested bit
// by bit.
constexpr std::uint8_t pt_closefigure = 0x01, pt_lineto = 0x02, pt_bezierto = 0x04,
                       pt_moveto = 0x06;

// The corners keep the order they have in the record, so left may exceed right; inside_frame sorts
// them where it needs to.
Box box_of(const RectL& r) {
    return {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
            static_cast<double>(r.bottom)};
}

Point point_at(const Record& r, std::uint64_t at) {
    return {static_cast<double>(r.i32(at)), static_cast<double>(r.i32(at + 4))};
}

// Each corner is transformed by itself, so under a rotation or shear the result is the true
// parallelogram and not its bounding box.
Path rect_outline(const Matrix& m, const RectD& rect) {
    Path p;
    p.add_polygon({m.apply({rect.left, rect.top}), m.apply({rect.right, rect.top}),
                   m.apply({rect.right, rect.bottom}), m.apply({rect.left, rect.bottom})});
    return p;
}

// The region rectangles of a RGNDATA block.
std::vector<RectD> region_rects(const Record& r, std::uint64_t offset, std::uint64_t size) {
    // The size check comes first because the count below is read from inside the header.
    if (size < U_SIZE_RGNDATAHEADER || !r.holds(offset, size, 1)) {
        throw RecordError("region data past the end of its record");
    }
    const std::uint32_t count = r.u32(offset + 8);
    // The count must fit both the record and the declared block size. With the 32-byte header, a
    // size of 48 holds one rectangle (32 + 16), while a count of 2 needs 64 and is rejected. The
    // product is taken in 64 bits so that a huge count cannot wrap to a small one, and both tests
    // precede the reserve.
    if (!r.holds(offset + U_SIZE_RGNDATAHEADER, count, 16) ||
        U_SIZE_RGNDATAHEADER + std::uint64_t{count} * 16 > size) {
        throw RecordError("region rectangles past the end of the region data");
    }
    std::vector<RectD> rects;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const RectL rl = r.rect(offset + U_SIZE_RGNDATAHEADER + 16ull * i);
        rects.push_back({static_cast<double>(rl.left), static_cast<double>(rl.top),
                         static_cast<double>(rl.right), static_cast<double>(rl.bottom)});
    }
    return rects;
}

} // namespace

// Shrinks the box by half the pen width on each side, because a stroke is centred on its outline:
// a pen of width 10 on a box from 0 to 100 gives 5 to 95, and its outer edge falls on 0 and 100
// again. Pens of other styles, pens of width 1 or less and shapes recorded into a path leave the
// box as it is.
Box Player::inside_frame(const Box& box) const {
    // An inside-frame pen keeps its whole width within the shape's box.
    const Pen& pen = dc_.pen;
    if (pen.invisible || (pen.style & U_PS_STYLE_MASK) != U_PS_INSIDEFRAME || pen.width <= 1 ||
        in_path()) {
        return box;
    }
    const double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    // The inset stops at half the box, so a wide pen collapses a small box to its centre and never
    // turns it inside out: width 10 on a box from 0 to 6 insets by 3, giving 3 to 3.
    const double inset_x = std::min(pen.width / 2, (r - l) / 2);
    const double inset_y = std::min(pen.width / 2, (b - t) / 2);
    return {l + inset_x, t + inset_y, r - inset_x, b - inset_y};
}

// Reads count points, each two 16-bit values (4 bytes) in the short form or two 32-bit values (8
// bytes) otherwise. Throws RecordError if they do not fit in the record.
std::vector<Point> Player::read_points(const Record& r, std::uint64_t offset, std::uint64_t count,
                                       bool short_form) {
    const std::uint64_t size = short_form ? 4 : 8;
    // This has to precede the reserve, or a false count in a short record would decide how much
    // memory is allocated.
    if (!r.holds(offset, count, size)) {
        throw RecordError("points past the end of their record");
    }
    count_points(count);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (short_form) {
            points.push_back({static_cast<double>(r.i16(offset + 4 * i)),
                              static_cast<double>(r.i16(offset + 4 * i + 2))});
        } else {
            points.push_back(point_at(r, offset + 8 * i));
        }
    }
    return points;
}

// Gives the colour that results from drawing c under the current raster operation, or nothing if
// the operation is not to be drawn; callers then skip the stroke or fill. Operations without a
// case here draw as a plain copy.
std::optional<Rgb> Player::raster_colour(Rgb c) const {
    switch (dc_.rop2) {
    case U_R2_NOP:
    case U_R2_NOT: // inverting what is below cannot be drawn as vector graphics
        return std::nullopt;
    case U_R2_BLACK:
        return Rgb{0, 0, 0};
    case U_R2_WHITE:
        return Rgb{255, 255, 255};
    // The complement of each channel: (255, 0, 0) becomes (0, 255, 255).
    case U_R2_NOTCOPYPEN:
        return Rgb{static_cast<std::uint8_t>(255 - c.red), static_cast<std::uint8_t>(255 - c.green),
                   static_cast<std::uint8_t>(255 - c.blue)};
    default:
        return c;
    }
}

// Translates the selected pen into a stroke in device units. An empty result means that nothing is
// to be stroked, because the pen is invisible or the raster operation draws nothing.
std::optional<StrokeStyle> Player::pen_style() const {
    const Pen& pen = dc_.pen;
    if (pen.invisible) {
        return std::nullopt;
    }
    const auto colour = raster_colour(pen.color);
    if (!colour) {
        return std::nullopt;
    }
    // The square root of the area scale gives one factor for a transform that stretches unevenly:
    // 2 across and 8 down gives √16 = 4, so a pen of width 3 becomes 12 pixels wide in all
    // directions.
    const double scale = std::sqrt(std::abs(dc_.logical_to_device().determinant()));
    // Pens that are not extended count as geometric, so their width scales with the transform. A
    // cosmetic extended pen stays one device pixel wide whatever its width says.
    const bool geometric = !pen.extended || (pen.style & U_PS_TYPE_MASK) == U_PS_GEOMETRIC;
    StrokeStyle style;
    style.color = *colour;
    style.miter_limit = dc_.miter_limit;
    // Lines are at least one device pixel wide, as the system draws them.
    style.width = geometric && pen.width > 0 ? std::max(1.0, pen.width * scale) : 1.0;
    if (!pen.extended) {
        style.cap = LineCap::round;
        style.join = LineJoin::round;
    } else if (!geometric) {
        style.cap = LineCap::butt;
        style.join = LineJoin::miter;
    } else {
        switch (pen.style & U_PS_ENDCAP_MASK) {
        case U_PS_ENDCAP_SQUARE:
            style.cap = LineCap::square;
            break;
        case U_PS_ENDCAP_FLAT:
            style.cap = LineCap::butt;
            break;
        default:
            style.cap = LineCap::round;
            break;
        }
        switch (pen.style & U_PS_JOIN_MASK) {
        case U_PS_JOIN_BEVEL:
            style.join = LineJoin::bevel;
            break;
        case U_PS_JOIN_MITER:
            style.join = LineJoin::miter;
            break;
        default:
            style.join = LineJoin::round;
            break;
        }
    }
    // Dash patterns: in device pixels for thin pens, in pen widths for wide extended pens. A
    // wide pen of CreatePen draws solid whatever its style.
    const bool wide = style.width > 1.5;
    if (wide && !pen.extended) {
        return style;
    }
    // The built-in patterns below are written in this unit and multiplied by it later, so 3, 1 on
    // a pen 4 pixels wide becomes a dash of 12 and a gap of 4.
    const double unit = wide ? style.width : 1.0;
    std::vector<double> pattern;
    switch (pen.style & U_PS_STYLE_MASK) {
    case U_PS_DASH:
        pattern = wide ? std::vector<double>{3, 1} : std::vector<double>{18, 6};
        break;
    case U_PS_DOT:
        pattern = wide ? std::vector<double>{1, 1} : std::vector<double>{3, 3};
        break;
    case U_PS_DASHDOT:
        pattern = wide ? std::vector<double>{3, 1, 1, 1} : std::vector<double>{9, 6, 3, 6};
        break;
    case U_PS_DASHDOTDOT:
        pattern =
            wide ? std::vector<double>{3, 1, 1, 1, 1, 1} : std::vector<double>{9, 3, 3, 3, 3, 3};
        break;
    case U_PS_ALTERNATE:
        pattern = {1, 1};
        break;
    case U_PS_USERSTYLE:
        for (double d : pen.user_dashes) {
            // Dashes of a geometric pen are logical lengths. Dividing by unit cancels the
            // multiplication in the next loop: a dash of 10 at scale 2 ends as 20 pixels whatever
            // the pen width. Cosmetic dashes are taken as they are, since unit is 1 for them.
            pattern.push_back(geometric ? d * scale / unit : d);
        }
        break;
    default:
        break;
    }
    double total = 0;
    for (double& d : pattern) {
        d = std::clamp(d * unit, 0.0, 1e6);
        total += d;
    }
    // Dashes and gaps alternate, so an odd list swaps their roles on each repeat: 5, 2, 3 is
    // written out as 5, 2, 3, 5, 2, 3. The cap adjustment below also relies on the even length
    // when it reads pattern[i + 1].
    if (pattern.size() % 2 == 1) {
        pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    }
    // A pattern that is empty or all zeros would never advance along the line; the pen is solid
    // instead.
    if (total <= 0) {
        return style;
    }
    if (style.cap != LineCap::butt) {
        // Caps lengthen every dash by a pen width; take it from the dash and give it to the gap.
        for (std::size_t i = 0; i < pattern.size(); i += 2) {
            // Width 4 with dashes 12, 4 gives 8, 8, and the caps, 2 pixels at each end, bring the
            // visible dash back to 12. A dot of 4, 4 becomes 0, 8, which leaves the caps alone to
            // form it. The sum of each pair is unchanged, so the pattern keeps its period.
            const double take = std::min(pattern[i], style.width);
            pattern[i] -= take;
            pattern[i + 1] += take;
        }
    }
    style.dashes = std::move(pattern);
    return style;
}

// Brings the canvas clip in line with dc_.clip. It has to run before anything is drawn, and it
// does no work while the clip id is unchanged, so every change to dc_.clip needs a new id.
void Player::apply_clip() {
    if (applied_clip_id_ == dc_.clip_id) {
        return;
    }
    // Clips on the canvas only narrow, so a new one must start from the unclipped saved state,
    // which is then saved again for the next change. This needs one saved state on the canvas at
    // every call, and any save made after it must be restored before the next.
    canvas_.restore();
    canvas_.save();
    applied_clip_id_ = dc_.clip_id;
    if (!dc_.clip) {
        return;
    }
    if (dc_.clip->region) {
        const Path region = dc_.clip->region->to_path();
        count_points(region.point_count());
        canvas_.clip(region, FillRule::nonzero);
    }
    // The region and each path are applied one after the other, so what stays visible is their
    // intersection.
    for (const auto& clip : dc_.clip->paths) {
        count_points(clip.path.point_count());
        canvas_.clip(clip.path, clip.rule);
    }
}

// Strokes a path already in device units with the selected pen. A path without segments draws
// nothing.
void Player::stroke_device_path(const Path& device_path) {
    const auto style = pen_style();
    if (!style || !device_path.has_segments()) {
        return;
    }
    count_points(device_path.point_count());
    apply_clip();
    if (!style->dashes.empty() && dc_.bk_opaque) {
        // Gaps of styled lines show the background colour.
        StrokeStyle gaps = *style;
        gaps.dashes.clear();
        gaps.color = dc_.bk_color;
        canvas_.stroke(device_path, gaps);
    }
    canvas_.stroke(device_path, *style);
}

// Fills a path already in device units. Hatched brushes draw lines clipped to the shape, pattern
// brushes tile a bitmap clipped to it, and whatever is left falls through to the plain fill at the
// end.
void Player::fill_device_path(const Path& device_path, FillRule rule, const Brush& brush) {
    if (brush.kind == Brush::Kind::hollow || !device_path.has_segments()) {
        return;
    }
    const auto colour = raster_colour(brush.color);
    if (!colour) {
        return;
    }
    count_points(device_path.point_count());
    apply_clip();
    double left, top, right, bottom;
    device_path.bounds(left, top, right, bottom);
    if (brush.kind == Brush::Kind::hatched) {
        if (dc_.bk_opaque) {
            canvas_.fill(device_path, rule, dc_.bk_color, 1);
        }
        double spacing = hatch_spacing;
        // Limits the number of lines for huge shapes. A width plus height of 400000 gives 50000 at
        // spacing 8 and 25000 at 16, and stops at 32 with 12500. Small shapes keep the spacing of
        // 8.
        while ((right - left + bottom - top) / spacing > 20000) {
            spacing *= 2;
        }
        Path lines;
        // Rounding down to a multiple of the spacing ties horizontal and vertical lines to the
        // device origin, not to the shape, so the hatches of neighbouring shapes meet: a left edge
        // of 13 starts at 8. Lines that start outside the shape are cut off by the clip below.
        const double l = std::floor(left / spacing) * spacing,
                     t = std::floor(top / spacing) * spacing;
        const std::uint32_t h = brush.hatch;
        if (h == U_HS_HORIZONTAL || h == U_HS_CROSS) {
            for (double y = t; y <= bottom; y += spacing) {
                // The half pixel puts a line of width 1 over exactly one row of pixels instead of
                // half over two.
                lines.move_to({left, y + 0.5});
                lines.line_to({right, y + 0.5});
            }
        }
        if (h == U_HS_VERTICAL || h == U_HS_CROSS) {
            for (double x = l; x <= right; x += spacing) {
                lines.move_to({x + 0.5, top});
                lines.line_to({x + 0.5, bottom});
            }
        }
        const double span = bottom - top;
        if (h == U_HS_FDIAGONAL || h == U_HS_DIAGCROSS) { // "\": x − y constant
            // Each line runs span pixels to the right on its way down, so those entering through
            // the left side must start up to span left of the box. For a box 16 by 16 at the
            // origin, x runs from -24 to 16.
            for (double x = l - span - spacing; x <= right; x += spacing) {
                lines.move_to({x, top});
                lines.line_to({x + span, bottom});
            }
        }
        if (h == U_HS_BDIAGONAL || h == U_HS_DIAGCROSS) { // "/": x + y constant
            // The mirror case: lines run to the left on their way down, so the starts continue
            // past the right side by span to reach the lower right corner.
            for (double x = l; x <= right + span + spacing; x += spacing) {
                lines.move_to({x, top});
                lines.line_to({x - span, bottom});
            }
        }
        count_points(lines.point_count());
        StrokeStyle style;
        style.width = 1;
        style.cap = LineCap::butt;
        style.color = *colour;
        // The shape is a clip for these lines only; without the restore it would stay in force for
        // later records that share the same clip id.
        canvas_.save();
        canvas_.clip(device_path, rule);
        canvas_.stroke(lines, style);
        canvas_.restore();
        return;
    }
    if (brush.kind == Brush::Kind::pattern && brush.pattern) {
        // Tile the pattern over the shape's box at one pattern pixel per device pixel.
        const double x0 = std::floor(left), y0 = std::floor(top);
        const double w = std::ceil(right) - x0, h = std::ceil(bottom) - y0;
        const imaging::Bitmap& tile = *brush.pattern;
        // The tiled bitmap is built in memory, so its size is limited to 1 << 22 pixels, for
        // instance 2048 by 2048. A larger or empty box, or an empty tile, falls through to the
        // plain fill in the brush colour.
        if (w >= 1 && h >= 1 && w * h <= (1 << 22) && tile.width > 0 && tile.height > 0) {
            imaging::Bitmap tiled;
            tiled.width = static_cast<int>(w);
            tiled.height = static_cast<int>(h);
            tiled.bits_per_pixel = 24;
            tiled.stride = static_cast<std::size_t>(tiled.width) * 3;
            tiled.pixels.resize(tiled.stride * static_cast<std::size_t>(tiled.height));
            count_pixels(static_cast<std::uint64_t>(tiled.width) * tiled.height);
            for (int y = 0; y < tiled.height; ++y) {
                // Tiles are counted from the device origin, so adjacent shapes show one continuous
                // pattern. The remainder of a negative number is negative in C++, hence the
                // correction: row -3 with a tile height of 8 gives -3 and then 5.
                const long long ty = (static_cast<long long>(y0) + y) % tile.height;
                const std::uint8_t* src =
                    tile.row(static_cast<int>(ty < 0 ? ty + tile.height : ty));
                std::uint8_t* dst = tiled.row(y);
                for (int x = 0; x < tiled.width; ++x) {
                    long long tx = (static_cast<long long>(x0) + x) % tile.width;
                    tx = tx < 0 ? tx + tile.width : tx;
                    // The tile is read as three bytes per pixel, so a pattern must be stored as
                    // 24-bit before it gets here.
                    const std::uint8_t* p = src + tx * 3;
                    if (brush.monochrome) {
                        // A monochrome pattern takes its colours from the device context at the
                        // time of drawing. 384 is three times 128: a black pixel (sum 0) shows the
                        // text colour, a white one (sum 765) the background colour.
                        const Rgb c = (p[0] + p[1] + p[2]) < 384 ? dc_.text_color : dc_.bk_color;
                        dst[x * 3] = c.red;
                        dst[x * 3 + 1] = c.green;
                        dst[x * 3 + 2] = c.blue;
                    } else {
                        std::copy(p, p + 3, dst + x * 3);
                    }
                }
            }
            canvas_.save();
            canvas_.clip(device_path, rule);
            // The matrix stretches the image to w by h and moves it to (x0, y0); as the bitmap has
            // the same size, one of its pixels covers one device pixel.
            canvas_.draw_image(tiled, {w, 0, 0, h, x0, y0}, 1);
            canvas_.restore();
            return;
        }
    }
    canvas_.fill(device_path, rule, *colour, 1);
}

// Common end of the shape records, with the path in logical units. While a path is open, the shape
// is only recorded, as a new figure, and neither filled nor stroked. Otherwise the fill comes
// first so that the outline lies over its edge.
void Player::fill_and_stroke(const Path& logical_path, bool fill) {
    if (in_path()) {
        append_to_path(logical_path, false);
        return;
    }
    if (!transform_usable()) {
        ++report_.refused_records;
        return;
    }
    const Path device = logical_path.transformed(dc_.logical_to_device());
    if (fill) {
        fill_device_path(device, fill_rule(), dc_.brush);
    }
    stroke_device_path(device);
}

// Points are transformed when they are recorded, so a later change of the transform does not move
// them. With continues set, the added part carries on the figure in progress and does not start a
// new one.
void Player::append_to_path(const Path& logical_path, bool continues) {
    if (!transform_usable()) {
        ++report_.refused_records;
        return;
    }
    count_points(logical_path.point_count());
    path_.append(logical_path.transformed(dc_.logical_to_device()), continues);
}

// Draws one polyline, polygon or Bézier chain. The "To" types start at the current position and
// move it to their end; the others start at their first point and leave the position alone.
void Player::draw_poly(std::uint32_t type, const std::vector<Point>& points) {
    const bool to = type == U_EMR_POLYLINETO || type == U_EMR_POLYLINETO16 ||
                    type == U_EMR_POLYBEZIERTO || type == U_EMR_POLYBEZIERTO16;
    const bool bezier = type == U_EMR_POLYBEZIER || type == U_EMR_POLYBEZIER16 ||
                        type == U_EMR_POLYBEZIERTO || type == U_EMR_POLYBEZIERTO16;
    const bool polygon = type == U_EMR_POLYGON || type == U_EMR_POLYGON16;
    if (points.empty()) {
        return;
    }
    Path path;
    std::size_t i = 0;
    if (to) {
        path.move_to(dc_.current);
    } else {
        path.move_to(points[0]);
        i = 1;
    }
    if (bezier) {
        // A curve takes three points, so one or two left at the end are ignored. Seven points of a
        // PolyBezier are a start and two curves.
        for (; i + 2 < points.size(); i += 3) {
            path.cubic_to(points[i], points[i + 1], points[i + 2]);
        }
    } else {
        for (; i < points.size(); ++i) {
            path.line_to(points[i]);
        }
    }
    if (polygon) {
        path.close();
    }
    if (to) {
        // The path always begins with a move_to, so there is a current point to read. The position
        // changes even when the line is only recorded in an open path.
        dc_.current = *path.current_point();
    }
    // The open path is handled here because fill_and_stroke would append the points as a separate
    // figure and break the join with the current position.
    if (in_path()) {
        append_to_path(path, to);
        return;
    }
    fill_and_stroke(path, polygon);
}

// All figures go into one path, so the fill rule applies across them and an inner polygon can cut
// a hole in an outer one. The counts must not add up to more than the number of points;
// handle_drawing_record checks this.
void Player::draw_poly_poly(bool polygon, const std::vector<std::uint32_t>& counts,
                            const std::vector<Point>& points) {
    Path path;
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
        // An empty figure must be skipped, since points[at] may already be past the end.
        if (count == 0) {
            continue;
        }
        path.move_to(points[at]);
        for (std::uint32_t k = 1; k < count; ++k) {
            path.line_to(points[at + k]);
        }
        if (polygon) {
            path.close();
        }
        at += count;
    }
    fill_and_stroke(path, polygon);
}

// Each point has a type byte at the same index, so types must be at least as long as points. The
// current position ends where the path ends.
void Player::poly_draw(const std::vector<Point>& points, std::span<const std::uint8_t> types) {
    Path path;
    path.move_to(dc_.current);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t kind = types[i] & ~pt_closefigure;
        if (kind == pt_moveto) {
            path.move_to(points[i]);
        } else if (kind == pt_lineto) {
            // A Bézier entry uses three points, and only the first one's kind is checked. Moving i
            // to the third makes the test below read the close flag there: types 0x04, 0x04, 0x05
            // draw a curve and close the figure. A curve with fewer than three points left ends in
            // the error.
            path.line_to(points[i]);
        } else if (kind == pt_bezierto && i + 2 < points.size()) {
            path.cubic_to(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            throw RecordError("a PolyDraw record with an unknown point type");
        }
        if (types[i] & pt_closefigure) {
            path.close();
        }
    }
    dc_.current = path.current_point().value_or(dc_.current);
    if (in_path()) {
        append_to_path(path, true);
        return;
    }
    fill_and_stroke(path, false);
}

// Takes a rectangle already in device units and paints it in the given colour, without brush or
// pen.
void Player::fill_rect_device(const RectD& rect, Rgb colour) {
    Path p;
    p.add_polygon({{rect.left, rect.top},
                   {rect.right, rect.top},
                   {rect.right, rect.bottom},
                   {rect.left, rect.bottom}});
    apply_clip();
    canvas_.fill(p, FillRule::nonzero, colour, 1);
}

// True means that the type was recognised, even if the record drew nothing or was counted as
// refused. Damaged point or region data leaves as a RecordError.
bool Player::handle_drawing_record(const Record& r) {
    const std::uint32_t type = r.type();
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO: {
        const std::uint32_t count = r.u32(offsetof(U_EMRPOLYLINE, cptl));
        draw_poly(type, read_points(r, offsetof(U_EMRPOLYLINE, aptl), count, false));
        return true;
    }
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
        const std::uint32_t count = r.u32(offsetof(U_EMRPOLYLINE16, cpts));
        draw_poly(type, read_points(r, offsetof(U_EMRPOLYLINE16, apts), count, true));
        return true;
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
        const bool short_form = type == U_EMR_POLYPOLYLINE16 || type == U_EMR_POLYPOLYGON16;
        const std::uint32_t polys = r.u32(offsetof(U_EMRPOLYPOLYLINE, nPolys));
        const std::uint32_t total = r.u32(offsetof(U_EMRPOLYPOLYLINE, cptl));
        const std::uint64_t counts_at = offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
        // Tested before the vector is allocated, so its size is limited by the bytes really in the
        // record.
        if (!r.holds(counts_at, polys, 4)) {
            throw RecordError("polygon counts past the end of their record");
        }
        std::vector<std::uint32_t> counts(polys);
        // Summed in 64 bits: two counts of 0x80000000 would add up to 0 in 32 bits and pass the
        // test below.
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < polys; ++i) {
            counts[i] = r.u32(counts_at + 4ull * i);
            sum += counts[i];
        }
        if (sum > total) {
            throw RecordError("polygon counts exceed the point count");
        }
        // The points follow the counts directly, so their place depends on the number of figures.
        const auto points = read_points(r, counts_at + 4ull * polys, total, short_form);
        draw_poly_poly(type == U_EMR_POLYPOLYGON || type == U_EMR_POLYPOLYGON16, counts, points);
        return true;
    }
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16: {
        const bool short_form = type == U_EMR_POLYDRAW16;
        const std::uint32_t count = r.u32(offsetof(U_EMRPOLYDRAW, cptl));
        const std::uint64_t at = offsetof(U_EMRPOLYDRAW, aptl);
        const auto points = read_points(r, at, count, short_form);
        // The type bytes lie behind the points: three points in the long form put them 24 bytes
        // after the first point, in the short form 12.
        poly_draw(points, r.bytes(at + std::uint64_t{count} * (short_form ? 4 : 8), count));
        return true;
    }
    case U_EMR_LINETO: {
        const Point to = point_at(r, 8);
        Path path;
        path.move_to(dc_.current);
        path.line_to(to);
        dc_.current = to;
        if (in_path()) {
            append_to_path(path, true);
        } else {
            fill_and_stroke(path, false);
        }
        return true;
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
        Path path;
        const Box box = inside_frame(box_of(r.rect(8)));
        if (type == U_EMR_RECTANGLE) {
            add_rectangle(path, box);
        } else {
            add_ellipse(path, box);
        }
        count_points(path.point_count());
        fill_and_stroke(path, true);
        return true;
    }
    case U_EMR_ROUNDRECT: {
        Path path;
        add_round_rect(path, inside_frame(box_of(r.rect(8))), r.i32(24), r.i32(28));
        count_points(path.point_count());
        fill_and_stroke(path, true);
        return true;
    }
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE: {
        const Box box = box_of(r.rect(offsetof(U_EMRARC, rclBox)));
        const Point start = point_at(r, offsetof(U_EMRARC, ptlStart));
        const Point end = point_at(r, offsetof(U_EMRARC, ptlEnd));
        // A page mapping with a negative determinant mirrors the picture, for example when y
        // points up, and reverses the turning direction; flipping the flag here makes the arc turn
        // the right way once it is transformed.
        bool clockwise = dc_.arcs_clockwise;
        if (dc_.page_to_device().determinant() < 0) {
            clockwise = !clockwise; // the direction is as seen on the device
        }
        Path path;
        if (type == U_EMR_ARCTO) {
            path.move_to(dc_.current);
        }
        const Point last = add_arc(path, box, start, end, clockwise, type == U_EMR_ARCTO);
        if (type == U_EMR_PIE) {
            // The line to the centre is the first radius of the pie; closing the figure draws the
            // second one, back to the start of the arc.
            path.line_to({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        }
        if (type == U_EMR_PIE || type == U_EMR_CHORD) {
            path.close();
        }
        count_points(path.point_count());
        if (type == U_EMR_ARCTO) {
            dc_.current = last;
            if (in_path()) {
                append_to_path(path, true);
                return true;
            }
        }
        fill_and_stroke(path, type == U_EMR_PIE || type == U_EMR_CHORD);
        return true;
    }
    case U_EMR_ANGLEARC: {
        const Point centre = point_at(r, offsetof(U_EMRANGLEARC, ptlCenter));
        const double radius = r.u32(offsetof(U_EMRANGLEARC, nRadius));
        const double start = r.f32(offsetof(U_EMRANGLEARC, eStartAngle));
        const double sweep = r.f32(offsetof(U_EMRANGLEARC, eSweepAngle));
        // Tested before the position changes and before std::fmod, which yields NaN for an
        // infinite angle.
        if (!std::isfinite(start) || !std::isfinite(sweep)) {
            ++report_.refused_records;
            return true;
        }
        Path path;
        path.move_to(dc_.current);
        // Only the start angle is reduced, 765 to 45 for instance; the sweep is passed whole. The
        // arc's end becomes the new position.
        dc_.current = add_angle_arc(path, centre, radius, std::fmod(start, 360.0), sweep, true);
        count_points(path.point_count());
        if (in_path()) {
            append_to_path(path, true);
        } else {
            fill_and_stroke(path, false);
        }
        return true;
    }
    case U_EMR_SETPIXELV: {
        if (in_path() || !transform_usable()) {
            return true;
        }
        const Point p = to_device(point_at(r, 8));
        // Rounding down picks the pixel that contains the point: (10.7, 3.2) fills the square from
        // (10, 3) to (11, 4).
        const double x = std::floor(p.x), y = std::floor(p.y);
        fill_rect_device({x, y, x + 1, y + 1}, colour(r.u32(16)));
        return true;
    }
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN:
    case U_EMR_FRAMERGN: {
        // FillRgn and FrameRgn name a brush; PaintRgn uses the selected one.
        const std::uint64_t size = r.u32(offsetof(U_EMRFILLRGN, cbRgnData));
        std::uint64_t data = offsetof(U_EMRFILLRGN, RgnData);
        Brush brush = dc_.brush;
        if (type == U_EMR_PAINTRGN) {
            // PaintRgn has no brush index, so its region data begins earlier than that of FillRgn;
            // FrameRgn stores a stroke size as well, so its data begins later.
            data = 28;
        } else {
            const std::uint32_t index = r.u32(offsetof(U_EMRFILLRGN, ihBrush));
            if (type == U_EMR_FRAMERGN) {
                data = offsetof(U_EMRFRAMERGN, RgnData);
            }
            const auto named = brush_at(index);
            if (!named) {
                ++report_.refused_records;
                return true;
            }
            brush = *named;
        }
        // The rectangles are read before the test for an open path, so damaged region data raises
        // an error even where nothing would be drawn. They are in logical units here, unlike those
        // of ExtSelectClipRgn.
        const auto rects = region_rects(r, data, size);
        count_points(rects.size() * 4);
        if (in_path() || !transform_usable()) {
            return true;
        }
        const Matrix m = dc_.logical_to_device();
        if (type == U_EMR_FRAMERGN) {
            // Frame every rectangle with the brush, the stroke as wide as the record asks.
            const double w = std::max(1.0, std::abs(r.i32(offsetof(U_EMRFRAMERGN, szlStroke))) *
                                               std::sqrt(std::abs(m.determinant())));
            const auto c = raster_colour(brush.color);
            if (brush.kind == Brush::Kind::hollow || !c) {
                return true;
            }
            Path outline;
            for (const RectD& rect : rects) {
                outline.append(rect_outline(m, rect));
            }
            StrokeStyle style;
            style.width = w;
            style.cap = LineCap::butt;
            style.join = LineJoin::miter;
            style.color = *c;
            apply_clip();
            canvas_.stroke(outline, style);
            return true;
        }
        Path area;
        for (const RectD& rect : rects) {
            area.append(rect_outline(m, rect));
        }
        fill_device_path(area, FillRule::nonzero, brush);
        return true;
    }
    case U_EMR_GRADIENTFILL:
        gradient_fill(r);
        return true;
    default:
        return false;
    }
}

// Collects and uses the path between BeginPath and the record that consumes it. EndPath closes it
// to new shapes but keeps path_, which the fill, stroke or clip record then takes.
bool Player::handle_path_record(const Record& r) {
    switch (r.type()) {
    case U_EMR_BEGINPATH:
        path_open_ = true;
        path_widened_ = false;
        path_ = {};
        return true;
    case U_EMR_ENDPATH:
        path_open_ = false;
        return true;
    case U_EMR_ABORTPATH:
        path_open_ = false;
        path_ = {};
        return true;
    case U_EMR_CLOSEFIGURE:
        if (path_open_) {
            path_.close();
        }
        return true;
    case U_EMR_WIDENPATH:
        // Only a flag is set; the points stay as they are, and FillPath later strokes the path
        // instead of filling it. BeginPath clears the flag.
        path_widened_ = true;
        return true;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
        path_open_ = false;
        Path path = std::move(path_);
        // A moved-from path has no defined content, so it is reset explicitly. Each path is thus
        // used once: a second FillPath without a new BeginPath finds it empty.
        path_ = {};
        const bool fill = r.type() != U_EMR_STROKEPATH;
        const bool stroke = r.type() != U_EMR_FILLPATH;
        if (path_widened_ && fill && !stroke) {
            // A widened path filled: the outline of the pen along it, in the brush colour.
            if (auto style = pen_style(); style && dc_.brush.kind != Brush::Kind::hollow) {
                style->color = dc_.brush.color;
                style->dashes.clear();
                apply_clip();
                canvas_.stroke(path, *style);
            }
            return true;
        }
        if (fill) {
            fill_device_path(path, fill_rule(), dc_.brush);
        }
        if (stroke) {
            stroke_device_path(path);
        }
        return true;
    }
    case U_EMR_SELECTCLIPPATH: {
        path_open_ = false;
        const Path path = std::move(path_);
        path_ = {};
        clip_with_path(path, fill_rule(), r.u32(8));
        return true;
    }
    default:
        return false;
    }
}

// Installs a new clip state. The state is const and shared, so changes are made on a copy and
// never in place, and the new id makes apply_clip renew the canvas clip.
void Player::set_clip(ClipState clip) {
    // Every path is replayed on the canvas at each clip change, so only the newest 32 are kept;
    // the 33rd pushes out the first.
    if (clip.paths.size() > max_clip_paths) {
        clip.paths.erase(clip.paths.begin(),
                         clip.paths.end() - static_cast<std::ptrdiff_t>(max_clip_paths));
    }
    dc_.clip = std::make_shared<const ClipState>(std::move(clip));
    dc_.clip_id = next_clip_id_++;
}

// Combines a device region with the current clip. A null dc_.clip means unlimited; within a state,
// the visible area is the region, if there is one, cut by all the paths.
void Player::clip_with_region(const Region& region, std::uint32_t mode) {
    const bool unlimited = !dc_.clip;
    ClipState next = unlimited ? ClipState{} : *dc_.clip;
    switch (mode) {
    case U_RGN_COPY:
        next = {region, {}};
        break;
    case U_RGN_AND:
        next.region = next.region ? next.region->intersected(region) : region;
        break;
    case U_RGN_OR:
        if (unlimited || !next.region) {
            return; // the union with an unlimited clip (or one of paths alone) is taken as
                    // unlimited
        }
        next.region = next.region->united(region);
        // The old paths would cut the newly added region too, so they go.
        next.paths.clear();
        break;
    case U_RGN_DIFF:
        // Without a region there is nothing to subtract from, so the difference starts from the
        // whole plane.
        next.region = next.region.value_or(Region::everything()).subtracted(region);
        break;
    case U_RGN_XOR:
        next.region = next.region.value_or(Region::everything()).exclusive_or(region);
        break;
    default:
        ++report_.refused_records;
        return;
    }
    set_clip(std::move(next));
}

// The counterpart of clip_with_region for a path in device units. An intersection just adds the
// path to the list, since apply_clip intersects all entries.
void Player::clip_with_path(const Path& device_path, FillRule rule, std::uint32_t mode) {
    const bool unlimited = !dc_.clip;
    ClipState next = unlimited ? ClipState{} : *dc_.clip;
    switch (mode) {
    case U_RGN_COPY:
        next = {std::nullopt, {{device_path, rule}}};
        break;
    case U_RGN_AND:
        next.paths.push_back({device_path, rule});
        break;
    case U_RGN_OR:
        if (unlimited) {
            return;
        }
        if (next.region && next.paths.empty()) {
            Path both = next.region->to_path();
            both.append(device_path);
            next = {std::nullopt, {{both, FillRule::nonzero}}};
        } else {
            dc_.clip = nullptr; // a union this clip cannot express: clip nothing
            dc_.clip_id = next_clip_id_++;
            return;
        }
        break;
    case U_RGN_DIFF:
    case U_RGN_XOR: {
        // Expresses "outside the path" as a path: under the even-odd rule a point within both
        // outlines is crossed twice and drops out, while one only in the surrounding rectangle
        // stays.
        Path outside = Region::everything().to_path();
        outside.append(device_path);
        next.paths.push_back({outside, FillRule::even_odd});
        break;
    }
    default:
        ++report_.refused_records;
        return;
    }
    set_clip(std::move(next));
}

bool Player::handle_clip_record(const Record& r) {
    switch (r.type()) {
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_EXCLUDECLIPRECT: {
        if (!transform_usable()) {
            ++report_.refused_records;
            return true;
        }
        const RectL rl = r.rect(8);
        const Matrix m = dc_.logical_to_device();
        const std::uint32_t mode = r.type() == U_EMR_INTERSECTCLIPRECT ? U_RGN_AND : U_RGN_DIFF;
        // A rectangle that stays upright on the device can be kept as a region, which later unions
        // and differences can work on. A rotated or sheared one has to become a path.
        if (m.is_axis_aligned()) {
            const Point a = m.apply({static_cast<double>(rl.left), static_cast<double>(rl.top)});
            const Point b =
                m.apply({static_cast<double>(rl.right), static_cast<double>(rl.bottom)});
            // The transform may mirror an axis, so the corners are sorted again: with y pointing
            // up, the logical top can land below the bottom.
            clip_with_region(Region({{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                      std::max(a.y, b.y)}}),
                             mode);
        } else {
            clip_with_path(
                rect_outline(m, {static_cast<double>(rl.left), static_cast<double>(rl.top),
                                 static_cast<double>(rl.right), static_cast<double>(rl.bottom)}),
                FillRule::nonzero, mode);
        }
        return true;
    }
    case U_EMR_EXTSELECTCLIPRGN: {
        const std::uint64_t size = r.u32(offsetof(U_EMREXTSELECTCLIPRGN, cbRgnData));
        const std::uint32_t mode = r.u32(offsetof(U_EMREXTSELECTCLIPRGN, iMode));
        // Copying with no region data removes the clip. Any other mode needs data, and
        // region_rects throws when the size is smaller than the header.
        if (mode == U_RGN_COPY && size == 0) {
            if (dc_.clip) {
                dc_.clip = nullptr;
                dc_.clip_id = next_clip_id_++;
            }
            return true;
        }
        // Region rectangles of this record are in device units already.
        const auto rects = region_rects(r, offsetof(U_EMREXTSELECTCLIPRGN, RgnData), size);
        count_points(rects.size() * 4);
        clip_with_region(Region(rects), mode);
        return true;
    }
    case U_EMR_OFFSETCLIPRGN: {
        if (!dc_.clip) {
            return true;
        }
        // The offset is a distance, so it is scaled as a vector without the translation of the
        // page mapping. Region and paths move by the same amount and keep their relative position.
        const Point offset = dc_.page_to_device().apply_vector(point_at(r, 8));
        ClipState next = *dc_.clip;
        if (next.region) {
            next.region = next.region->translated(offset.x, offset.y);
        }
        for (auto& clip : next.paths) {
            clip.path.transform(Matrix::translation(offset.x, offset.y));
        }
        set_clip(std::move(next));
        return true;
    }
    default:
        return false;
    }
}

} // namespace metafile
