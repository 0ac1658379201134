#pragma once

#include "imaging/bitmap.hpp"
#include "metafile/clip_region.hpp"
#include "metafile/geometry.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace metafile {

// A pen as CreatePen or ExtCreatePen made it.
struct Pen {
    std::uint32_t style = 0; // style, end cap, join and type bits
    double width = 0;        // logical units; 0 draws one device pixel
    Rgb color;
    bool extended = false;           // made by ExtCreatePen
    bool invisible = false;          // null style or a hollow brush
    std::vector<double> user_dashes; // PS_USERSTYLE lengths
};

// A brush: solid, hollow, hatched or a bitmap pattern.
struct Brush {
    enum class Kind { solid, hollow, hatched, pattern };
    Kind kind = Kind::solid;
    Rgb color{255, 255, 255};
    std::uint32_t hatch = 0;
    std::shared_ptr<const imaging::Bitmap> pattern; // 24-bit colour, device pixels
    bool monochrome = false; // a one-bit pattern painted in text and background colours
};

// A logical font (LOGFONTW).
struct Font {
    std::int32_t height = -16; // logical units; negative = em size, positive = cell height
    std::int32_t width = 0;
    std::int32_t escapement = 0; // tenths of a degree
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    std::uint8_t charset = 0;
    std::u16string face = u"Arial";
};

struct Palette {
    std::vector<Rgb> entries;
};

// Reference-device measures the fixed mapping modes need.
struct DeviceMetrics {
    double pixels_per_mm_x = 96 / 25.4;
    double pixels_per_mm_y = 96 / 25.4;
};

namespace map_mode {
inline constexpr int text = 1, lometric = 2, himetric = 3, loenglish = 4, hienglish = 5, twips = 6,
                     isotropic = 7, anisotropic = 8;
}

// The state of the playback device context that SaveDC saves and RestoreDC brings back.
struct DeviceContext {
    int map_mode = map_mode::text;
    Point window_org;
    Point window_ext{1, 1};
    Point viewport_org;
    Point viewport_ext{1, 1};
    Matrix world;

    Pen pen;
    Brush brush;
    Font font;
    std::uint32_t palette = 0x80000000u | 15; // stock default palette

    Rgb text_color{0, 0, 0};
    Rgb bk_color{255, 255, 255};
    bool bk_opaque = true;
    bool winding_fill = false;
    int rop2 = 13; // copy pen
    std::uint32_t text_align = 0;
    bool arcs_clockwise = false;
    double miter_limit = 10;
    Point current; // logical units

    std::shared_ptr<const ClipState> clip; // null: no clip
    std::uint64_t clip_id = 0;

    // Sets a mapping mode; the fixed modes take their scale from `metrics`. Unknown modes are
    // ignored.
    void set_map_mode(int mode, const DeviceMetrics& metrics);
    // Extents of 0 are refused, as the system refuses them; fixed modes ignore extents.
    void set_window_ext(double cx, double cy);
    void set_viewport_ext(double cx, double cy);

    // Page space (after the world transform) to device space.
    Matrix page_to_device() const noexcept;
    // Logical to device: the world transform, then the page mapping.
    Matrix logical_to_device() const noexcept { return world.then(page_to_device()); }
};

} // namespace metafile
