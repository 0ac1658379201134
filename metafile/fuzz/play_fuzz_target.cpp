// Fuzz target: plays arbitrary bytes as an enhanced metafile onto a canvas that checks what the
// player hands it and throws the drawing away.

#include "metafile/header.hpp"
#include "metafile/player.hpp"
#include "metafile/standard_fonts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A path, bitmap or value no drawing surface could take: a fault of the player.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "player fault: %s\n", what);
    std::abort();
}

// Every verb has its points: a canvas walks the points by the verbs.
void check_path(const metafile::Path& path) {
    std::size_t needed = 0;
    for (metafile::Path::Verb verb : path.verbs()) {
        needed += verb == metafile::Path::Verb::cubic   ? 3
                  : verb == metafile::Path::Verb::close ? 0
                                                        : 1;
    }
    if (needed != path.point_count()) {
        broken("path points and verbs disagree");
    }
}

class CheckingCanvas final : public metafile::Canvas {
public:
    void save() override {}
    void restore() override {}
    void clip(const metafile::Path& path, metafile::FillRule) override { check_path(path); }
    void fill(const metafile::Path& path, metafile::FillRule, metafile::Rgb, double) override {
        check_path(path);
    }
    void stroke(const metafile::Path& path, const metafile::StrokeStyle&) override {
        check_path(path);
    }
    void draw_image(const imaging::Bitmap& b, const metafile::Matrix& image_to_device,
                    double alpha) override {
        // A surface draws no image that is empty, invisible or placed nowhere.
        if (b.width <= 0 || b.height <= 0 || alpha <= 0 || !image_to_device.is_finite()) {
            return;
        }
        const std::size_t pixels =
            static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
        if (b.bits_per_pixel != 24 || b.stride < std::size_t(b.width) * 3 ||
            b.pixels.size() < b.stride * static_cast<std::size_t>(b.height) ||
            (!b.alpha.empty() && b.alpha.size() != pixels)) {
            broken("inconsistent bitmap");
        }
    }
    void draw_text(const metafile::TextRun& run) override {
        if (run.origins.size() != run.text.size()) {
            broken("text without an origin for every character");
        }
    }
    metafile::FontMetrics metrics(const metafile::FontSpec& font) override {
        return metafile::standard_font_metrics(metafile::standard_font_for(font));
    }
    double advance(const metafile::FontSpec& font, char32_t c) override {
        const metafile::StandardFont standard = metafile::standard_font_for(font);
        const auto code = standard == metafile::StandardFont::symbol ? metafile::symbol_code(c)
                                                                     : metafile::win_ansi_code(c);
        return metafile::standard_font_advance(standard, code.value_or('?'));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The header reader alone: what it accepts lies inside the input.
    if (const auto header = metafile::parse_header({data, size})) {
        if (header->header_size < 88 || header->header_size > size ||
            header->header_size % 4 != 0 || !(header->pixels_per_mm_x() > 0) ||
            !(header->pixels_per_mm_y() > 0)) {
            broken("header accepted that does not fit");
        }
    }
    CheckingCanvas canvas;
    // Budgets small enough for many runs a second, large enough for every shared metafile.
    metafile::PlaybackLimits limits;
    limits.max_records = 200000;
    limits.max_points = 2000000;
    limits.max_image_pixels = 16u << 20;
    limits.max_bitmap_pixels = 4u << 20;
    metafile::Player(canvas, limits).play({data, size});
    return 0;
}
