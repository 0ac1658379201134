#pragma once

#include "metafile/canvas.hpp"
#include "metafile/device_context.hpp"
#include "metafile/record_reader.hpp"
#include "metafile/shapes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace metafile {

// How much one metafile may make the player do. Playback stops where a budget runs out and
// keeps what it drew.
struct PlaybackLimits {
    std::uint64_t max_records = 4'000'000;
    std::uint64_t max_points = 16'000'000;       // path points and characters
    std::uint64_t max_image_pixels = 256u << 20; // decoded bitmap pixels, all records together
    std::uint64_t max_bitmap_pixels = 64u << 20; // one bitmap
    std::size_t max_saved_states = 1024;
    std::uint64_t max_pattern_pixels = 16u << 20; // pattern brushes made, all together
};

struct PlaybackReport {
    bool completed = false;     // every record was played
    bool emf_plus_only = false; // the drawing is in EMF+ records alone
    std::string error;          // why playback ended early
    std::uint64_t records = 0;
    std::uint64_t skipped_records = 0; // records of kinds the player does not draw
    std::uint64_t refused_records = 0; // records with values the player refuses
};

// Plays the records of an enhanced metafile onto a Canvas, as a device context would: object
// table, mapping modes, world transforms, paths, clipping, text and bitmaps. One player plays
// one metafile.
class Player {
public:
    explicit Player(Canvas& canvas, PlaybackLimits limits = {});

    PlaybackReport play(std::span<const std::uint8_t> bytes);

private:
    using Object = std::variant<std::monostate, Pen, Brush, Font, Palette>;

    void play_record(const Record& r);
    bool handle_state_record(const Record& r);
    bool handle_object_record(const Record& r);
    bool handle_drawing_record(const Record& r);
    bool handle_path_record(const Record& r);
    bool handle_clip_record(const Record& r);
    bool handle_text_record(const Record& r);
    bool handle_bitmap_record(const Record& r);
    void handle_comment(const Record& r);

    // Objects.
    Object* object_at(std::uint32_t index);
    void store_object(std::uint32_t index, Object object);
    void select_object(std::uint32_t index);
    static Object stock_object(std::uint32_t index);
    std::optional<Brush> brush_at(std::uint32_t index);
    std::optional<Brush> brush_from_dib(const Record& r, std::uint32_t usage, std::uint64_t off_bmi,
                                        std::uint64_t cb_bmi, std::uint64_t off_bits,
                                        std::uint64_t cb_bits, bool monochrome_record);
    Rgb colour(std::uint32_t colorref) const;

    // Geometry.
    bool transform_usable() const;
    Point to_device(Point logical) const { return dc_.logical_to_device().apply(logical); }
    std::vector<Point> read_points(const Record& r, std::uint64_t offset, std::uint64_t count,
                                   bool short_form);
    void count_points(std::uint64_t n);
    void count_pixels(std::uint64_t n);

    // Ends playback when a budget runs out.
    class BudgetExhausted : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Drawing.
    void apply_clip();
    std::optional<StrokeStyle> pen_style() const;
    std::optional<Rgb> raster_colour(Rgb colour) const;
    void stroke_device_path(const Path& device_path);
    void fill_device_path(const Path& device_path, FillRule rule, const Brush& brush);
    void fill_and_stroke(const Path& logical_path, bool fill);
    void draw_poly(std::uint32_t type, const std::vector<Point>& points);
    void draw_poly_poly(bool polygon, const std::vector<std::uint32_t>& counts,
                        const std::vector<Point>& points);
    void poly_draw(const std::vector<Point>& points, std::span<const std::uint8_t> types);
    void fill_rect_device(const RectD& rect, Rgb colour);
    Box inside_frame(const Box& box) const;
    FillRule fill_rule() const { return dc_.winding_fill ? FillRule::nonzero : FillRule::even_odd; }

    // Paths.
    bool in_path() const { return path_open_; }
    void append_to_path(const Path& logical_path, bool continues);

    // Clipping.
    void set_clip(ClipState clip);
    void clip_with_region(const Region& region, std::uint32_t mode);
    void clip_with_path(const Path& device_path, FillRule rule, std::uint32_t mode);
    std::optional<Region> read_region(const Record& r, std::uint64_t offset, std::uint64_t size,
                                      bool logical);

    // Text.
    void draw_text(Point reference, std::u32string text, const std::vector<double>& dx,
                   const std::vector<double>& dy, std::uint32_t options, std::optional<RectL> rect);

public:
    // Where a bitmap record keeps its source bitmap and which part of it it uses.
    struct BlitSource {
        std::uint64_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
        std::uint32_t usage = 0;
        long long src_x = 0, src_y = 0, src_w = 0, src_h = 0;
        bool bottom_up_source = false; // source y counted from the bottom row (DIB calls)
    };

private:
    std::optional<imaging::Bitmap> load_bitmap(const Record& r, const BlitSource& source,
                                               bool keep_alpha);
    void blit(const Record& r, const BlitSource& source, Point dest, Point dest_size,
              std::uint32_t rop);
    void draw_bitmap(imaging::Bitmap bitmap, Point dest, Point dest_size, double alpha);
    void pattern_blit(Point dest, Point dest_size, std::uint32_t rop);
    void gradient_fill(const Record& r);

    Canvas& canvas_;
    PlaybackLimits limits_;
    PlaybackReport report_;
    MetafileHeader header_;
    DeviceMetrics metrics_;
    DeviceContext dc_;
    std::vector<DeviceContext> saved_;
    std::unordered_map<std::uint32_t, Object> objects_;
    std::uint64_t points_used_ = 0;
    std::uint64_t pixels_used_ = 0;
    std::uint64_t pattern_pixels_held_ = 0;
    std::uint64_t next_clip_id_ = 1;
    std::uint64_t applied_clip_id_ = 0;
    bool emf_plus_seen_ = false;
    bool emf_plus_only_ = false;
    std::uint64_t drawing_records_ = 0;

    // The path bracket: points in device units, as the system keeps them.
    bool path_open_ = false;
    bool path_widened_ = false;
    Path path_;
};

} // namespace metafile
