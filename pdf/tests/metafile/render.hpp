#pragma once

#include "pdf/play_metafile.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace emf_testing {

// An RGB raster read back from a renderer.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    metafile::Rgb at(int x, int y) const;
};

// Runs a program (found on PATH) with its output discarded; returns its exit status, or -1
// when it could not be started.
int run_program(const std::vector<std::string>& argv);
bool program_available(const std::string& name);

// Renders page 1 of a PDF with pdftoppm at `dpi`.
std::optional<Raster> render_pdf(const std::filesystem::path& pdf, double dpi);
// Reads a PNG file (any format, flattened onto white).
std::optional<Raster> read_png(const std::filesystem::path& png);

struct PlayedPage {
    pdf::emf::MetafilePlayback playback;
    std::optional<Raster> raster;
};

// Plays `emf` onto a page of `width` × `height` points (one point per device pixel, the frame
// at the page's corner), writes it next to `emf` as a PDF and renders it at 72 dots per inch.
PlayedPage play_and_render(const std::filesystem::path& emf, double width, double height);

} // namespace emf_testing
