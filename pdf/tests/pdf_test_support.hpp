#pragma once

// Helpers for the PDF tests: bitmaps to write, and the outside readers that judge what was
// written (qpdf, pdfinfo, pdfimages, mutool, pdftoppm, ImageMagick).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/bitmap.hpp"
#include "pdf/pdf_document.hpp"

namespace pdf_test {

// ---- running programs ------------------------------------------------------------------

struct CommandResult {
    int exit_code = -1;
    std::string output; // stdout and stderr together
};

// Runs a program found on PATH with the arguments as given (no shell).
CommandResult run(const std::vector<std::string>& arguments);

// True when an executable of that name is on PATH.
bool on_path(const std::string& program);

// True when every outside reader the tests use is installed.
bool readers_available();

// ---- bitmaps ---------------------------------------------------------------------------

// An RGB raster, 3 bytes per pixel, rows top to bottom without padding.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* pixel(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

using Colour = imaging::PaletteEntry;

// A 24-bit bitmap from a colour function; rows padded by `extra_stride` bytes.
imaging::Bitmap rgb_bitmap(int width, int height, const std::function<Colour(int, int)>& colour,
                           std::size_t extra_stride = 0);

// A palette bitmap (1, 4 or 8 bits) from an index function.
imaging::Bitmap palette_bitmap(int width, int height, int bits, std::vector<Colour> palette,
                               const std::function<int(int, int)>& index,
                               std::size_t extra_stride = 0);

// A grey ramp palette of 2^bits entries.
std::vector<Colour> grey_ramp(int bits);

// A busy test pattern for bi-level images: long runs, a diagonal, a checker board and noise,
// so that every coding mode of a fax coder is used.
int bilevel_pattern(int x, int y);

// The colours a reader should show for a bitmap.
Raster expected_raster(const imaging::Bitmap& bitmap);

// Writes a CMYK JPEG without an Adobe marker (plain, not inverted samples) with libjpeg;
// `cmyk` gives the four samples of a pixel.
bool write_plain_cmyk_jpeg(const std::filesystem::path& file, int width, int height,
                           const std::function<std::array<std::uint8_t, 4>(int, int)>& cmyk);

// ---- documents -------------------------------------------------------------------------

// Writes a one-page document showing `bitmap` over the whole page at `dpi`, after
// `configure` has set what the test needs. Returns the first failed status (or ok) and, on
// failure, the component's message in `error`.
pdf::Status write_image_document(const std::filesystem::path& file, const imaging::Bitmap& bitmap,
                                 int compression, int dpi,
                                 const std::function<void(pdf::PdfDocument&)>& configure = {},
                                 std::string* error = nullptr);

// ---- readers ---------------------------------------------------------------------------

// `qpdf --check`; the result's output, and whether it found nothing to complain about.
struct CheckResult {
    bool clean = false;
    std::string output;
};
CheckResult qpdf_check(const std::filesystem::path& pdf, const std::string& password = "");

// pdfinfo's "Key: value" lines (values trimmed). Empty when pdfinfo fails.
std::map<std::string, std::string> pdfinfo(const std::filesystem::path& pdf,
                                           const std::string& password = "");

// One row of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    std::string type; // image or smask
    int width = 0;
    int height = 0;
    std::string color; // gray, rgb, cmyk, index, ...
    int bpc = 0;
    std::string enc; // image, jpeg, ccitt, ...
};
std::vector<ListedImage> pdfimages_list(const std::filesystem::path& pdf);

// `mutool draw` of one page (1-based) at a resolution, as RGB. Empty on failure.
Raster mutool_render(const std::filesystem::path& pdf, int page, int dpi,
                     const std::string& password = "");

// `pdftoppm` renders every page without error, and says nothing; with `messages`, what it
// says goes there instead (libjpeg's warnings on damaged data, for one).
bool pdftoppm_renders(const std::filesystem::path& pdf, int dpi, const std::string& password = "",
                      std::string* messages = nullptr);

// Reads a binary PNM (P5 or P6) file as RGB.
Raster read_pnm(const std::filesystem::path& file);

// Counts pixels whose channels differ by more than `tolerance`; a size mismatch counts all.
std::size_t differing_pixels(const Raster& a, const Raster& b, int tolerance = 0);

std::string read_file(const std::filesystem::path& file);

// Entries of a folder (names only), for checking that nothing was left behind.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

} // namespace pdf_test
