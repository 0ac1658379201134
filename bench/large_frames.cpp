// Benchmark input, run by hand: writes large frames deterministically, row by row, for
// bench/large_frames.sh to convert under GNU time.
//
//   build/bin/large_frames FOLDER [SIDE]
//
// Writes into FOLDER, each SIDE × SIDE pixels (default 30000: a 900 MB grey scan):
//   grey-deflate.tif  8-bit grey, Deflate in strips of 16 rows
//   grey-lzw.tif      8-bit grey, LZW in strips of 16 rows
//   grey.png          8-bit grey, not interlaced
// The picture is a scan-like page: a paper tone with a little grain and dark bands of marks.
// Files already there are kept.

#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void fill_row(std::vector<std::uint8_t>& row, std::uint32_t y) {
    std::uint32_t noise = y * 2654435761U + 1;
    const bool text_line = (y / 40) % 3 == 1;
    for (std::size_t x = 0; x < row.size(); ++x) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const bool mark = text_line && ((x / 24 + y / 40) % 7) < 5 && (x % 24) < 18;
        row[x] = static_cast<std::uint8_t>(mark ? 30 + (noise & 15) : 236 + (noise & 7));
    }
}

bool write_tiff(const fs::path& file, std::uint32_t side, std::uint16_t compression) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w8");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 600.0F);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 600.0F);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> row(side);
    for (std::uint32_t y = 0; y < side; ++y) {
        fill_row(row, y);
        if (TIFFWriteScanline(tiff, row.data(), y, 0) != 1) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

bool write_png(const fs::path& file, std::uint32_t side) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> row(side);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 23622, 23622, PNG_RESOLUTION_METER); // 600 dpi
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < side; ++y) {
        fill_row(row, y);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SIDE]\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const auto side =
        static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30000);
    fs::create_directories(folder);
    TIFFSetWarningHandler(nullptr);
    bool ok = true;
    auto make = [&](const char* name, auto write) {
        const fs::path file = folder / name;
        if (fs::exists(file))
            return;
        std::printf("writing %s\n", file.c_str());
        std::fflush(stdout);
        if (!write(file)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            fs::remove(file);
            ok = false;
        }
    };
    make("grey-deflate.tif",
         [&](const fs::path& f) { return write_tiff(f, side, COMPRESSION_ADOBE_DEFLATE); });
    make("grey-lzw.tif", [&](const fs::path& f) { return write_tiff(f, side, COMPRESSION_LZW); });
    make("grey.png", [&](const fs::path& f) { return write_png(f, side); });
    return ok ? 0 : 1;
}
