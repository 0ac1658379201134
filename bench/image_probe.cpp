// Benchmark, run by hand: the header probe against a full decode, the two ways a survey can
// learn a frame's size, depth and resolution.
//
//   build/bin/image_probe [--rounds N] PATH...
//
// Each PATH is a file or a folder searched recursively. For every readable frame it times
// imaging::probe_image and imaging::decode_image (N rounds each, best time kept) and prints
// both with their ratio; at the end the totals. The probe must stay a small fraction of the
// decode, and its cost must not grow with the pixel count.

#include "imaging/decoder.hpp"
#include "imaging/image_error.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

template <typename Work> double best_seconds(int rounds, Work work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (fs::is_directory(argv[i])) {
            for (const auto& item : fs::recursive_directory_iterator(argv[i]))
                if (item.is_regular_file())
                    files.push_back(item.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--rounds N] PATH...\n", argv[0]);
        return 2;
    }
    double probe_total = 0;
    double decode_total = 0;
    double pixels_total = 0;
    for (const fs::path& file : files) {
        int frames = 1;
        for (int frame = 0; frame < frames; ++frame) {
            try {
                const imaging::ImageInfo info = imaging::probe_image(file.string(), frame);
                frames = info.frames;
                const double probe =
                    best_seconds(rounds, [&] { imaging::probe_image(file.string(), frame); });
                const double decode =
                    best_seconds(rounds, [&] { imaging::decode_image(file.string(), frame); });
                probe_total += probe;
                decode_total += decode;
                pixels_total += double(info.width) * info.height;
                std::printf("%10.3f ms %10.3f ms %7.1fx  %s[%d] %ux%u\n", probe * 1e3, decode * 1e3,
                            decode / probe, file.c_str(), frame, info.width, info.height);
            } catch (const imaging::ImageError&) {
                break; // not a readable image
            }
        }
    }
    std::printf("total: probe %.1f ms, decode %.1f ms (%.0f megapixels)\n", probe_total * 1e3,
                decode_total * 1e3, pixels_total / 1e6);
    return 0;
}
