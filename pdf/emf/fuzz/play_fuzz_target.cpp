// Fuzz target: plays arbitrary bytes as an enhanced metafile into a sink that checks what the
// player hands it and throws the drawing away.

#include "pdf/emf/play_metafile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A bitmap or operator stream the PDF writer could not take: a fault of the player.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "player fault: %s\n", what);
    std::abort();
}

class CheckingSink final : public pdf::PageSink {
public:
    void append_content(std::string_view operators) override {
        for (char c : operators) {
            if (c == '\0') {
                broken("NUL in the content stream");
            }
        }
        bytes_ += operators.size();
    }
    std::string add_image(const imaging::Bitmap& b) override {
        const std::size_t pixels =
            static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
        if (b.width <= 0 || b.height <= 0 || b.bits_per_pixel != 24 ||
            b.stride < std::size_t(b.width) * 3 ||
            b.pixels.size() < b.stride * static_cast<std::size_t>(b.height) ||
            (!b.alpha.empty() && b.alpha.size() != pixels)) {
            broken("inconsistent bitmap");
        }
        return "Im" + std::to_string(++images_);
    }
    std::string add_font(pdf::StandardFont) override { return "F1"; }
    std::string add_graphics_state(double stroke, double fill) override {
        if (!(stroke >= 0 && stroke <= 1 && fill >= 0 && fill <= 1)) {
            broken("opacity out of range");
        }
        return "GS1";
    }

private:
    std::size_t bytes_ = 0;
    int images_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingSink sink;
    // Budgets small enough for many runs a second, large enough for every shared metafile.
    pdf::emf::PlaybackLimits limits;
    limits.max_records = 200000;
    limits.max_points = 2000000;
    limits.max_image_pixels = 16u << 20;
    limits.max_bitmap_pixels = 4u << 20;
    pdf::emf::play_metafile_bytes({data, size}, sink, {0, 0, 1, 1, 1000}, limits);
    return 0;
}
