// Plays one enhanced metafile into a one-page PDF and prints what the player reported:
//   emf_play_tool input.emf output.pdf [points-per-pixel] [bounds]
// The page is the picture's frame, or with "bounds" the header's bounds rectangle.

#include "pdf/play_metafile.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s input.emf output.pdf [points-per-pixel]\n", argv[0]);
        return 2;
    }
    const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
    const auto bytes = pdf::emf::read_metafile(argv[1], std::uint64_t{1} << 30);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const bool bounds = argc > 4 && std::string(argv[4]) == "bounds";
    double width = 100, height = 100, x = 0, y = 0;
    try {
        const metafile::RecordReader reader(*bytes);
        const auto& h = reader.header();
        width = std::max(1.0, (h.frame.right - h.frame.left) * h.pixels_per_mm_x() / 100 * scale);
        height = std::max(1.0, (h.frame.bottom - h.frame.top) * h.pixels_per_mm_y() / 100 * scale);
        if (bounds) {
            // Shift the picture so that the bounds' corner is the page's corner.
            x = (h.frame.left * h.pixels_per_mm_x() / 100 - h.bounds.left) * scale;
            y = (h.frame.top * h.pixels_per_mm_y() / 100 - h.bounds.top) * scale;
            width = std::max(1.0, (h.bounds.right - h.bounds.left + 1.0) * scale);
            height = std::max(1.0, (h.bounds.bottom - h.bounds.top + 1.0) * scale);
        }
    } catch (const metafile::RecordError&) {
    }
    emf_testing::MiniPdfSink sink;
    const auto result = pdf::emf::play_metafile_bytes(*bytes, sink, {x, y, scale, scale, height});
    sink.write(argv[2], width, height);
    const auto& r = result.report;
    std::printf("%s: %s%s records=%llu skipped=%llu refused=%llu replaced=%zu size=%.0fx%.0f\n",
                argv[1], r.completed ? "played" : "failed: ", r.error.c_str(),
                static_cast<unsigned long long>(r.records),
                static_cast<unsigned long long>(r.skipped_records),
                static_cast<unsigned long long>(r.refused_records), result.replaced_characters,
                width, height);
    return r.completed ? 0 : 1;
}
