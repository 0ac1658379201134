// Bitmap and gradient records of the metafile player.

#include "metafile/dib.hpp"
#include "metafile/player.hpp"

#include <uemf.h>

#include <algorithm>
#include <cmath>

namespace metafile {

namespace {

// Leaves the destination as it is. pattern_blit returns on it without drawing and without counting
// the record as skipped.
constexpr std::uint32_t rop_nop = 0x00AA0029;
// D ^ (S & (P ^ D)) written as (D ^ P) & S ^ P: the brush where the source is black, the
// destination where it is white (a one-bit mask painted in the brush colour).
constexpr std::uint32_t rop_brush_through_mask = 0x00E20746;

// Reads two signed 32-bit values in a row. It serves for sizes as well as positions, so a size may
// come back negative, which stands for a mirrored destination.
Point point_at(const Record& r, std::uint64_t at) {
    return {static_cast<double>(r.i32(at)), static_cast<double>(r.i32(at + 4))};
}

// Colours of pixels with opacity below one, put onto white as imaging::Bitmap keeps them.
void composite_onto_white(imaging::Bitmap& bitmap) {
    // No alpha plane means that the bitmap is opaque, so the pixels and the jpeg member can stay
    // as they are.
    if (bitmap.alpha.empty()) {
        return;
    }
    // The jpeg member would no longer agree with the pixels once they change. The other steps here
    // that alter pixels or opacity reset it too.
    bitmap.jpeg.reset();
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        const std::uint8_t* alpha =
            bitmap.alpha.data() + static_cast<std::size_t>(y) * bitmap.width;
        for (int x = 0; x < bitmap.width; ++x) {
            const unsigned a = alpha[x];
            for (int c = 0; c < 3; ++c) {
                // Adding 127 before dividing by 255 rounds to nearest. A value of 100 with a = 51
                // gives (5100 + 52020 + 127) / 255 = 224, and a = 0 gives 255, plain white. The
                // alpha plane itself is left in place for draw_image.
                row[x * 3 + c] =
                    static_cast<std::uint8_t>((row[x * 3 + c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
}

// Makes pixels of one colour see-through (the mask idioms of AND and OR blits, and
// TransparentBlt's key colour).
void key_out(imaging::Bitmap& bitmap, auto is_key) {
    bitmap.jpeg.reset();
    if (bitmap.alpha.empty()) {
        // Starting from fully opaque keeps the pixels that don't match the key visible. An alpha
        // plane that is already there is kept, and only the matching pixels are cleared in it.
        bitmap.alpha.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 255);
    }
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            if (is_key(row + x * 3)) {
                // Only the opacity changes here; the colour under it turns white later, in
                // composite_onto_white.
                bitmap.alpha[static_cast<std::size_t>(y) * bitmap.width + x] = 0;
            }
        }
    }
}

} // namespace

// Decodes the record's bitmap and cuts out the source rectangle. Offsets or headers that can't be
// right throw RecordError, while a bitmap that fails to decode or crop is counted as refused and
// gives nullopt, so callers just stop drawing and must not count it again.
std::optional<imaging::Bitmap> Player::load_bitmap(const Record& r, const BlitSource& source,
                                                   bool keep_alpha) {
    // Both ranges come straight from the record, so they are checked before r.bytes makes spans of
    // them.
    if (!r.holds(source.off_bmi, source.cb_bmi, 1) ||
        !r.holds(source.off_bits, source.cb_bits, 1)) {
        throw RecordError("bitmap past the end of its record");
    }
    if (source.cb_bmi < 12) {
        throw RecordError("bitmap header too short");
    }
    const auto info = r.bytes(source.off_bmi, source.cb_bmi);
    const auto format = dib_format(info);
    if (!format) {
        throw RecordError("bitmap header damaged");
    }
    DibOptions options;
    options.keep_alpha = keep_alpha;
    options.max_pixels = limits_.max_bitmap_pixels;
    options.palette_indices = source.usage == U_DIB_PAL_COLORS;
    std::vector<Rgb> palette;
    // With this usage the colour table holds indices into the selected palette instead of colours.
    // If the selected object is no Palette, the decoder gets an empty list. The options keep a
    // pointer to the local vector, which therefore has to outlive the decode_dib call.
    if (options.palette_indices) {
        if (const Object* object = object_at(dc_.palette)) {
            if (const auto* p = std::get_if<Palette>(object)) {
                palette = p->entries;
            }
        }
        options.logical_palette = &palette;
    }
    if (format->compression != 4 && format->compression != 5) {
        count_pixels(static_cast<std::uint64_t>(format->width) * format->height);
    }
    std::string why;
    auto bitmap = decode_dib(info, r.bytes(source.off_bits, source.cb_bits), options, &why);
    if (!bitmap) {
        ++report_.refused_records;
        return std::nullopt;
    }
    // Compression 4 and 5 are JPEG and PNG data, which carry their own dimensions, so they are
    // charged by the size the decoder found rather than by the header's. The max_pixels option
    // still bounds the single bitmap while it is being decoded.
    if (format->compression == 4 || format->compression == 5) {
        count_pixels(static_cast<std::uint64_t>(bitmap->width) * bitmap->height);
    }
    // The source rectangle; DIB calls count its y from the bottom row of a bottom-up bitmap.
    long long x = source.src_x, y = source.src_y, w = source.src_w, h = source.src_h;
    // A negative extent runs back from the corner. Moving the corner makes the extent positive: x
    // = 10 with w = -4 becomes x = 6 with w = 4.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    // A source rectangle without area selects the whole bitmap. A BlitSource whose src_w and src_h
    // were never set ends up here.
    if (w == 0 || h == 0) {
        return bitmap;
    }
    // Turns a y counted from the bottom into one counted from the top row. In a bitmap 100 rows
    // high, y = 10 with h = 20 becomes 100 - 30 = 70. It has to follow the sign fix above, since
    // it needs the lower edge and a positive h.
    if (source.bottom_up_source && format->height > 0 && format->compression != 4 &&
        format->compression != 5) {
        y = bitmap->height - (y + h);
    }
    auto cropped = crop_bitmap(*bitmap, x, y, w, h);
    if (!cropped) {
        ++report_.refused_records;
    }
    return cropped;
}

// Draws the whole bitmap into a destination rectangle given in logical units. It takes the bitmap
// by value because compositing changes the pixels. Colours must be straight, not premultiplied, on
// the way in.
void Player::draw_bitmap(imaging::Bitmap bitmap, Point dest, Point dest_size, double alpha) {
    if (!transform_usable()) {
        ++report_.refused_records;
        return;
    }
    composite_onto_white(bitmap);
    // Maps the unit square onto the destination, then to device units. With dest (10, 20) and size
    // (100, 50) the middle (0.5, 0.5) lands on (60, 45) before the device transform. A negative
    // size gives a negative scale and so mirrors the image.
    const Matrix placed =
        Matrix{dest_size.x, 0, 0, dest_size.y, dest.x, dest.y}.then(dc_.logical_to_device());
    apply_clip();
    canvas_.draw_image(bitmap, placed, alpha);
}

// Handles the raster operations that need no source bitmap by filling the destination with a
// brush: the selected one for U_PATCOPY, solid black or white for the other two.
void Player::pattern_blit(Point dest, Point dest_size, std::uint32_t rop) {
    if (!transform_usable()) {
        ++report_.refused_records;
        return;
    }
    Brush brush = dc_.brush;
    switch (rop) {
    case U_PATCOPY:
        break;
    case U_BLACKNESS:
        brush = Brush{Brush::Kind::solid, {0, 0, 0}, 0, nullptr, false};
        break;
    case U_WHITENESS:
        brush = Brush{Brush::Kind::solid, {255, 255, 255}, 0, nullptr, false};
        break;
    case rop_nop:
        return;
    default:
        ++report_.skipped_records; // raster operations that need the pixels below
        return;
    }
    // Each corner is mapped on its own, so a rotating or shearing transform turns the rectangle
    // into the right parallelogram.
    const Matrix m = dc_.logical_to_device();
    Path area;
    area.add_polygon({m.apply(dest), m.apply({dest.x + dest_size.x, dest.y}),
                      m.apply({dest.x + dest_size.x, dest.y + dest_size.y}),
                      m.apply({dest.x, dest.y + dest_size.y})});
    fill_device_path(area, FillRule::nonzero, brush);
}

void Player::blit(const Record& r, const BlitSource& source, Point dest, Point dest_size,
                  std::uint32_t rop) {
    // Bitmaps add nothing to an open path bracket, and nothing is drawn while one is open.
    if (in_path()) {
        return;
    }
    // Without a bitmap header the record has no source, so only operations on the destination and
    // brush make sense.
    if (source.cb_bmi == 0) {
        pattern_blit(dest, dest_size, rop);
        return;
    }
    // The operation is sorted out before load_bitmap, so records that won't use their source cost
    // no decoding and no pixel budget.
    switch (rop) {
    case U_SRCCOPY:
    case U_NOTSRCCOPY:
    case U_SRCAND:
    case U_SRCPAINT:
    case U_SRCINVERT:
    case rop_brush_through_mask:
        break;
    // These ignore the source even when the record carries one.
    case U_PATCOPY:
    case U_BLACKNESS:
    case U_WHITENESS:
    case rop_nop:
        pattern_blit(dest, dest_size, rop);
        return;
    default:
        ++report_.skipped_records;
        return;
    }
    auto bitmap = load_bitmap(r, source, false);
    if (!bitmap) {
        return;
    }
    if (rop == U_NOTSRCCOPY) {
        bitmap->jpeg.reset();
        for (std::uint8_t& v : bitmap->pixels) {
            v = static_cast<std::uint8_t>(255 - v);
        }
    } else if (rop == U_SRCAND) {
        // AND with white leaves the destination alone: white pixels are see-through.
        key_out(*bitmap,
                [](const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; });
    } else if (rop == rop_brush_through_mask) {
        // Dark source pixels take the brush's colour; light ones leave the destination.
        const auto colour = raster_colour(dc_.brush.color);
        // A hollow brush, or one for which raster_colour has no answer, has nothing to paint
        // through the mask.
        if (dc_.brush.kind == Brush::Kind::hollow || !colour) {
            return;
        }
        // 384 is the sum for mid grey: 128 in each channel is see-through, while 127 in each gives
        // 381 and is painted. The key must be taken before the loop below overwrites the source
        // colours it tests.
        key_out(*bitmap, [](const std::uint8_t* p) { return p[0] + p[1] + p[2] >= 384; });
        // Recolours all pixels, see-through ones too, since their opacity already hides them.
        // Walking in steps of three relies on rows without padding.
        for (std::size_t i = 0; i + 2 < bitmap->pixels.size(); i += 3) {
            bitmap->pixels[i] = colour->red;
            bitmap->pixels[i + 1] = colour->green;
            bitmap->pixels[i + 2] = colour->blue;
        }
    } else if (rop == U_SRCPAINT || rop == U_SRCINVERT) {
        // OR and XOR with black leave the destination alone: black pixels are see-through.
        key_out(*bitmap, [](const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; });
    }
    draw_bitmap(std::move(*bitmap), dest, dest_size, 1);
}

namespace {

// The source fields the bitmap records share: the source corner at `src`, the colour usage at
// `usage`, and offBmi, cbBmi, offBits, cbBits one after the other from `bitmap`.
Player::BlitSource blit_source(const Record& r, std::uint64_t src, std::uint64_t usage,
                               std::uint64_t bitmap) {
    // src_w and src_h stay 0, which load_bitmap takes as the whole bitmap, so callers set them
    // where the record gives or implies a size.
    Player::BlitSource s;
    s.src_x = r.i32(src);
    s.src_y = r.i32(src + 4);
    s.usage = r.u32(usage);
    s.off_bmi = r.u32(bitmap);
    s.cb_bmi = r.u32(bitmap + 4);
    s.off_bits = r.u32(bitmap + 8);
    s.cb_bits = r.u32(bitmap + 12);
    return s;
}

// Kept apart from blit_source because the place of the extent differs between records, and
// U_EMR_BITBLT has none.
void source_size(Player::BlitSource& s, const Record& r, std::uint64_t at) {
    s.src_w = r.i32(at);
    s.src_h = r.i32(at + 4);
}

} // namespace

// Returns true for each bitmap record type it knows, even if the record was refused, skipped or
// drew nothing, and false for other types.
bool Player::handle_bitmap_record(const Record& r) {
    const std::uint32_t type = r.type();
    switch (type) {
    case U_EMR_STRETCHDIBITS: {
        BlitSource s = blit_source(r, offsetof(U_EMRSTRETCHDIBITS, Src),
                                   offsetof(U_EMRSTRETCHDIBITS, iUsageSrc),
                                   offsetof(U_EMRSTRETCHDIBITS, offBmiSrc));
        source_size(s, r, offsetof(U_EMRSTRETCHDIBITS, cSrc));
        s.bottom_up_source = true;
        blit(r, s, point_at(r, offsetof(U_EMRSTRETCHDIBITS, Dest)),
             point_at(r, offsetof(U_EMRSTRETCHDIBITS, cDest)),
             r.u32(offsetof(U_EMRSTRETCHDIBITS, dwRop)));
        return true;
    }
    case U_EMR_SETDIBITSTODEVICE: {
        BlitSource s = blit_source(r, offsetof(U_EMRSETDIBITSTODEVICE, Src),
                                   offsetof(U_EMRSETDIBITSTODEVICE, iUsageSrc),
                                   offsetof(U_EMRSETDIBITSTODEVICE, offBmiSrc));
        source_size(s, r, offsetof(U_EMRSETDIBITSTODEVICE, cSrc));
        // The bits hold the scan lines from iStartScan on.
        s.src_y -= static_cast<long long>(r.u32(offsetof(U_EMRSETDIBITSTODEVICE, iStartScan)));
        s.bottom_up_source = true;
        if (s.cb_bmi == 0 || in_path() || !transform_usable()) {
            return true;
        }
        auto bitmap = load_bitmap(r, s, false);
        if (!bitmap) {
            return true;
        }
        // No stretching: one bitmap pixel per device pixel from the destination point on.
        const Point origin = to_device(point_at(r, offsetof(U_EMRSETDIBITSTODEVICE, Dest)));
        // draw_bitmap would scale the image by the logical transform, so this case composites,
        // clips and draws by itself. Only the origin has been transformed; the size stays in
        // bitmap pixels.
        composite_onto_white(*bitmap);
        apply_clip();
        canvas_.draw_image(*bitmap,
                           {static_cast<double>(bitmap->width), 0, 0,
                            static_cast<double>(bitmap->height), origin.x, origin.y},
                           1);
        return true;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        // The U_EMRBITBLT offsets serve both types, because the stretching record has the same
        // fields and adds its source extent at the end.
        BlitSource s = blit_source(r, offsetof(U_EMRBITBLT, Src), offsetof(U_EMRBITBLT, iUsageSrc),
                                   offsetof(U_EMRBITBLT, offBmiSrc));
        const Point dest_size = point_at(r, offsetof(U_EMRBITBLT, cDest));
        if (type == U_EMR_STRETCHBLT) {
            source_size(s, r, offsetof(U_EMRSTRETCHBLT, cSrc));
        } else if (s.cb_bmi != 0) {
            // The source part is as large as the destination, in source pixels.
            const std::uint64_t at = offsetof(U_EMRBITBLT, xformSrc);
            // The translation is left at zero because only a size is mapped. With a plain scale of
            // 2, a destination 50 wide takes 100 source pixels. A map that is singular or not
            // finite is ignored, and the destination size is used as it is.
            const Matrix source_map{r.f32(at), r.f32(at + 4), r.f32(at + 8), r.f32(at + 12), 0, 0};
            const Point size = source_map.is_finite() && source_map.determinant() != 0
                                   ? source_map.apply_vector(dest_size)
                                   : dest_size;
            // A float scale times a 32-bit size can go far beyond what long long holds. The clamp
            // keeps llround in range and leaves room for the additions in load_bitmap.
            s.src_w = std::llround(std::clamp(size.x, -1e9, 1e9));
            s.src_h = std::llround(std::clamp(size.y, -1e9, 1e9));
        }
        blit(r, s, point_at(r, offsetof(U_EMRBITBLT, Dest)), dest_size,
             r.u32(offsetof(U_EMRBITBLT, dwRop)));
        return true;
    }
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT: {
        // The two records share their layout but for the blend function or key colour.
        BlitSource s =
            blit_source(r, offsetof(U_EMRALPHABLEND, Src), offsetof(U_EMRALPHABLEND, iUsageSrc),
                        offsetof(U_EMRALPHABLEND, offBmiSrc));
        source_size(s, r, offsetof(U_EMRALPHABLEND, cSrc));
        // These records don't go through blit, so they check for a missing source and an open path
        // themselves. draw_bitmap checks the transform later.
        if (s.cb_bmi == 0 || in_path()) {
            return true;
        }
        const Point dest = point_at(r, offsetof(U_EMRALPHABLEND, Dest));
        const Point dest_size = point_at(r, offsetof(U_EMRALPHABLEND, cDest));
        if (type == U_EMR_TRANSPARENTBLT) {
            auto bitmap = load_bitmap(r, s, false);
            if (!bitmap) {
                return true;
            }
            const Rgb k = colour(r.u32(offsetof(U_EMRTRANSPARENTBLT, TColor)));
            key_out(*bitmap, [&](const std::uint8_t* p) {
                return p[0] == k.red && p[1] == k.green && p[2] == k.blue;
            });
            draw_bitmap(std::move(*bitmap), dest, dest_size, 1);
            return true;
        }
        const std::uint64_t blend = offsetof(U_EMRALPHABLEND, Blend);
        // Byte 2 of the blend function is the constant opacity and byte 3 the alpha format. A
        // constant of 128 gives about 0.502, applied on top of the opacity of single pixels.
        const double constant = r.u8(blend + 2) / 255.0;
        const bool per_pixel = (r.u8(blend + 3) & 1) != 0; // AC_SRC_ALPHA
        auto bitmap = load_bitmap(r, s, per_pixel);
        if (!bitmap) {
            return true;
        }
        // The flag alone isn't enough: the decoded bitmap may have no alpha plane, and then its
        // colours are used unchanged.
        if (per_pixel && !bitmap->alpha.empty()) {
            // The colours come premultiplied by their opacity; make them straight.
            bitmap->jpeg.reset();
            for (std::size_t i = 0; i < bitmap->alpha.size(); ++i) {
                // With a = 128 a stored 64 becomes (64 * 255 + 64) / 128 = 128. Damaged data can
                // hold a colour above its opacity, such as 200 with a = 100, which would give 510
                // and is capped at 255. Zero opacity is handled apart to avoid dividing by zero.
                // This must come before draw_bitmap, whose compositing multiplies by the opacity
                // again.
                const unsigned a = bitmap->alpha[i];
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& v = bitmap->pixels[i * 3 + c];
                    v = a == 0 ? 0
                               : static_cast<std::uint8_t>(std::min(255u, (v * 255u + a / 2) / a));
                }
            }
        }
        draw_bitmap(std::move(*bitmap), dest, dest_size, constant);
        return true;
    }
    case U_EMR_MASKBLT:
    case U_EMR_PLGBLT: {
        const bool plg = type == U_EMR_PLGBLT;
        BlitSource s;
        BlitSource mask;
        // Where the source's top left, top right and bottom left corners go, in logical units.
        // Both record types are reduced to these three points, so the drawing below is shared.
        Point p0, p1, p2;
        std::uint32_t rop = U_SRCCOPY;
        if (plg) {
            s = blit_source(r, offsetof(U_EMRPLGBLT, Src), offsetof(U_EMRPLGBLT, iUsageSrc),
                            offsetof(U_EMRPLGBLT, offBmiSrc));
            source_size(s, r, offsetof(U_EMRPLGBLT, cSrc));
            mask = blit_source(r, offsetof(U_EMRPLGBLT, Mask), offsetof(U_EMRPLGBLT, iUsageMask),
                               offsetof(U_EMRPLGBLT, offBmiMask));
            p0 = point_at(r, offsetof(U_EMRPLGBLT, aptlDst));
            p1 = point_at(r, offsetof(U_EMRPLGBLT, aptlDst) + 8);
            p2 = point_at(r, offsetof(U_EMRPLGBLT, aptlDst) + 16);
        } else {
            s = blit_source(r, offsetof(U_EMRMASKBLT, Src), offsetof(U_EMRMASKBLT, iUsageSrc),
                            offsetof(U_EMRMASKBLT, offBmiSrc));
            // U_EMR_MASKBLT doesn't stretch, so the destination size is also the source size.
            source_size(s, r, offsetof(U_EMRMASKBLT, cDest));
            mask = blit_source(r, offsetof(U_EMRMASKBLT, Mask), offsetof(U_EMRMASKBLT, iUsageMask),
                               offsetof(U_EMRMASKBLT, offBmiMask));
            const Point dest = point_at(r, offsetof(U_EMRMASKBLT, Dest));
            const Point size = point_at(r, offsetof(U_EMRMASKBLT, cDest));
            p0 = dest;
            p1 = {dest.x + size.x, dest.y};
            p2 = {dest.x, dest.y + size.y};
            // The top byte holds the operation for the masked-out part; the rest is the one for
            // the part that shows. 0xAACC0020 becomes 0x00CC0020, which is U_SRCCOPY.
            rop = r.u32(offsetof(U_EMRMASKBLT, dwRop)) & 0x00FFFFFF;
        }
        // The mask is cut to the same size as the source, so that the two can be matched pixel by
        // pixel.
        mask.src_w = s.src_w;
        mask.src_h = s.src_h;
        // Unlike the cases above, all of these count as skipped, and the test comes before any
        // decoding.
        if (s.cb_bmi == 0 || in_path() || !transform_usable() || rop != U_SRCCOPY) {
            ++report_.skipped_records;
            return true;
        }
        auto bitmap = load_bitmap(r, s, false);
        if (!bitmap) {
            return true;
        }
        if (mask.cb_bmi != 0) {
            // Where the mask is 1 the source shows; elsewhere the destination stays.
            if (auto m = load_bitmap(r, mask, false);
                m && m->width == bitmap->width && m->height == bitmap->height) {
                // Reached only if the mask loaded and has the same size as the source, since the
                // loop uses one index for both. Otherwise the source is drawn without a mask.
                bitmap->jpeg.reset();
                bitmap->alpha.assign(static_cast<std::size_t>(bitmap->width) * bitmap->height, 0);
                for (std::size_t i = 0; i < bitmap->alpha.size(); ++i) {
                    // One channel is enough for a black and white mask; values from 128 up count
                    // as 1.
                    bitmap->alpha[i] = m->pixels[i * 3] >= 128 ? 255 : 0;
                }
            }
        }
        composite_onto_white(*bitmap);
        // Sends (1, 0) to p1 and (0, 1) to p2, so the fourth corner falls on p1 + p2 - p0. For a
        // rectangle at (10, 20) of size 30 by 40 this is the plain scale {30, 0, 0, 40, 10, 20}.
        const Matrix placed =
            Matrix{p1.x - p0.x, p1.y - p0.y, p2.x - p0.x, p2.y - p0.y, p0.x, p0.y}.then(
                dc_.logical_to_device());
        apply_clip();
        canvas_.draw_image(*bitmap, placed, 1);
        return true;
    }
    default:
        return false;
    }
}

// Draws rectangles as stretched 256-step ramps and triangles as small shaded bitmaps under a clip.
// The record holds the vertices first and then the objects, which refer to vertices by index.
void Player::gradient_fill(const Record& r) {
    const std::uint32_t vertices = r.u32(offsetof(U_EMRGRADIENTFILL, nTriVert));
    const std::uint32_t objects = r.u32(offsetof(U_EMRGRADIENTFILL, nGradObj));
    const std::uint32_t mode = r.u32(offsetof(U_EMRGRADIENTFILL, ulMode));
    const std::uint64_t vertex_at = sizeof(U_EMRGRADIENTFILL);
    const bool triangles = mode == U_GRADIENT_FILL_TRIANGLE;
    const std::uint64_t object_size = triangles ? 12 : 8;
    // Both arrays are checked once here, so the reads in the loop need only check the indices. The
    // 16ull keeps the product in 64 bits for any 32-bit vertex count.
    if (!r.holds(vertex_at, vertices, 16) ||
        !r.holds(vertex_at + 16ull * vertices, objects, object_size)) {
        throw RecordError("gradient data past the end of its record");
    }
    if (mode > U_GRADIENT_FILL_TRIANGLE) {
        ++report_.refused_records;
        return;
    }
    // Charged before the early return, so records that draw nothing use up the budget too. Objects
    // count besides vertices because many of them can share a few vertices.
    count_points(std::uint64_t{vertices} + objects);
    if (in_path() || !transform_usable()) {
        return;
    }
    struct Vertex {
        Point p;
        double c[3];
    };
    // A vertex takes 16 bytes: two 32-bit coordinates, then 16-bit red, green, blue and alpha, of
    // which alpha isn't read. Dividing by 257 maps 65535 to exactly 255.
    auto vertex = [&](std::uint32_t i) {
        const std::uint64_t at = vertex_at + 16ull * i;
        return Vertex{point_at(r, at),
                      {r.u16(at + 8) / 257.0, r.u16(at + 10) / 257.0, r.u16(at + 12) / 257.0}};
    };
    const std::uint64_t objects_at = vertex_at + 16ull * vertices;
    const Matrix m = dc_.logical_to_device();
    for (std::uint32_t k = 0; k < objects; ++k) {
        const std::uint64_t at = objects_at + object_size * k;
        if (!triangles) {
            const std::uint32_t a = r.u32(at), b = r.u32(at + 4);
            // A bad index drops this object alone; the rest of the record is still drawn.
            if (a >= vertices || b >= vertices) {
                ++report_.refused_records;
                continue;
            }
            const Vertex va = vertex(a), vb = vertex(b);
            const bool across = mode == U_GRADIENT_FILL_RECT_H;
            imaging::Bitmap ramp;
            ramp.width = across ? 256 : 1;
            ramp.height = across ? 1 : 256;
            ramp.bits_per_pixel = 24;
            ramp.stride = static_cast<std::size_t>(ramp.width) * 3;
            ramp.pixels.resize(256 * 3);
            // The ends are exact: i = 0 gives the first vertex's colour and i = 255 the second's.
            // Going from 0 to 200, step 51 has t = 0.2 and gives 40.
            for (int i = 0; i < 256; ++i) {
                const double t = i / 255.0;
                for (int c = 0; c < 3; ++c) {
                    ramp.pixels[i * 3 + c] =
                        static_cast<std::uint8_t>(std::lround(va.c[c] + (vb.c[c] - va.c[c]) * t));
                }
            }
            count_pixels(256);
            // The size is negative when the second vertex lies left of or above the first. The
            // ramp is then mirrored, which keeps each end colour at its own vertex.
            draw_bitmap(std::move(ramp), va.p, {vb.p.x - va.p.x, vb.p.y - va.p.y}, 1);
            continue;
        }
        const std::uint32_t ia = r.u32(at), ib = r.u32(at + 4), ic = r.u32(at + 8);
        if (ia >= vertices || ib >= vertices || ic >= vertices) {
            ++report_.refused_records;
            continue;
        }
        Vertex v[3] = {vertex(ia), vertex(ib), vertex(ic)};
        // Everything below works in device units, so the final draw_image matrix must not include
        // the logical transform again.
        for (Vertex& each : v) {
            each.p = m.apply(each.p);
        }
        // Shade the triangle's box in device pixels (at most 256 on a side) and clip it to
        // the triangle.
        const double left = std::min({v[0].p.x, v[1].p.x, v[2].p.x});
        const double right = std::max({v[0].p.x, v[1].p.x, v[2].p.x});
        const double top = std::min({v[0].p.y, v[1].p.y, v[2].p.y});
        const double bottom = std::max({v[0].p.y, v[1].p.y, v[2].p.y});
        // Twice the signed area of the triangle, and the divisor of the weights below. It is zero
        // when the corners lie on one line.
        const double det = (v[1].p.y - v[2].p.y) * (v[0].p.x - v[2].p.x) +
                           (v[2].p.x - v[1].p.x) * (v[0].p.y - v[2].p.y);
        // Written as negated comparisons so that NaN coordinates fail them too.
        if (!(right > left) || !(bottom > top) || det == 0 || !std::isfinite(det)) {
            continue;
        }
        imaging::Bitmap shade;
        // A box 40.3 wide gets 41 columns, and one 1000 wide gets 256 that draw_image stretches.
        // One triangle thus costs at most 65536 pixels of the budget, whatever its size.
        shade.width = static_cast<int>(std::clamp(std::ceil(right - left), 1.0, 256.0));
        shade.height = static_cast<int>(std::clamp(std::ceil(bottom - top), 1.0, 256.0));
        shade.bits_per_pixel = 24;
        shade.stride = static_cast<std::size_t>(shade.width) * 3;
        shade.pixels.resize(shade.stride * static_cast<std::size_t>(shade.height));
        count_pixels(static_cast<std::uint64_t>(shade.width) * shade.height);
        for (int y = 0; y < shade.height; ++y) {
            for (int x = 0; x < shade.width; ++x) {
                // Samples at pixel centres: a box from 10 to 20 with 10 columns takes its first
                // sample at 10.5.
                const double px = left + (x + 0.5) * (right - left) / shade.width;
                const double py = top + (y + 0.5) * (bottom - top) / shade.height;
                // Weight of the first corner: 1 there, 0 at the other two, and linear in between.
                // l1 does the same for the second corner, and the three weights sum to 1.
                const double l0 = ((v[1].p.y - v[2].p.y) * (px - v[2].p.x) +
                                   (v[2].p.x - v[1].p.x) * (py - v[2].p.y)) /
                                  det;
                const double l1 = ((v[2].p.y - v[0].p.y) * (px - v[2].p.x) +
                                   (v[0].p.x - v[2].p.x) * (py - v[2].p.y)) /
                                  det;
                const double l2 = 1 - l0 - l1;
                for (int c = 0; c < 3; ++c) {
                    // Outside the triangle some weights are negative, so the value can leave 0 to
                    // 255 and is clamped before the cast. Those pixels are cut off by the clip
                    // below.
                    const double value = l0 * v[0].c[c] + l1 * v[1].c[c] + l2 * v[2].c[c];
                    shade.row(y)[x * 3 + c] =
                        static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
                }
            }
        }
        Path triangle;
        triangle.add_polygon({v[0].p, v[1].p, v[2].p});
        // Comes before save, so that restore takes away the triangle's clip alone and leaves the
        // device context's clip in force for the next object.
        apply_clip();
        canvas_.save();
        canvas_.clip(triangle, FillRule::nonzero);
        canvas_.draw_image(shade, {right - left, 0, 0, bottom - top, left, top}, 1);
        canvas_.restore();
    }
}

} // namespace metafile
