#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// What the status bar tells of a picture: its size, bit depth and number of pages.
struct PictureFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bits_per_pixel = 0;
    int frames = 1; // at least 1
};

// The facts of a BMP, PNG, JPEG or TIFF file from its header alone (the image kit's probe; no
// pixels are decoded). Empty for anything else, metafiles included, and for damaged headers.
std::optional<PictureFacts> probe_picture(const std::string& path);

// A picture made ready for the preview: its pixels at most as large as asked for, and the
// size the whole picture has on the screen.
struct PreviewPicture {
    QImage image;    // scaled down to fit the bound, never enlarged
    QSize full_size; // the picture's size in screen pixels
};

// Pictures the image kit decodes whole are limited to this many pixels: the preview never
// holds more than one such picture and its scaled copy.
inline constexpr std::uint64_t preview_pixel_budget = 64ull << 20;

// Loads the first page of `path` for a preview `bound` pixels large, on any thread.
// A metafile is played through a QPainter at the scaled size (its screen size taken at
// `dots_per_inch`). Other pictures go to Qt's image reader first (which decodes JPEG files
// scaled down) and to the image kit when Qt cannot read them; a bi-level TIFF whose first
// palette colour is black is shown inverted. Empty when the file cannot be read, is no
// picture, or is too large to decode within the budget.
std::optional<PreviewPicture> load_preview_picture(const std::string& path, QSize bound,
                                                   double dots_per_inch = 96);

// The largest size of the proportions of `size` that fits `bound`; `size` itself when it fits.
QSize fit_within(QSize size, QSize bound);

} // namespace ui
