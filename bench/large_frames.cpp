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
// Beside them, three files of a few hundred bytes whose headers claim the same size:
//   bomb.tif          one Deflate strip of a few bytes
//   bomb.png          the rows of a 2 × 2 image
//   bomb.jpg          the scan of an 8 × 8 image
// Files already there are kept.

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void put_be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// An 8-bit grey TIFF of side × side whose one strip is a few bytes of Deflate data.
bool write_tiff_bomb(const fs::path& file, std::uint32_t side) {
    std::vector<std::uint8_t> strip(compressBound(256));
    uLongf size = strip.size();
    const std::vector<std::uint8_t> paper(256, 0xF0);
    if (compress(strip.data(), &size, paper.data(), paper.size()) != Z_OK)
        return false;
    strip.resize(size);
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    const bool ok =
        TIFFWriteRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
    TIFFClose(tiff);
    return ok;
}

// A 2 × 2 grey PNG whose header then claims side × side.
bool write_png_bomb(const fs::path& file, std::uint32_t side) {
    if (!write_png(file, 2))
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> b(std::istreambuf_iterator<char>(in), {});
    in.close();
    if (b.size() < 33)
        return false;
    put_be32(b, 16, side); // IHDR data follows the signature (8), its length (4) and type (4)
    put_be32(b, 20, side);
    put_be32(b, 29, static_cast<std::uint32_t>(crc32(0, &b[12], 17)));
    return write_bytes(file, b);
}

// An 8 × 8 grey JPEG whose frame header then claims side × side.
bool write_jpeg_bomb(const fs::path& file, std::uint32_t side) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(8, 0x80);
    for (int y = 0; y < 8; ++y) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> b(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<std::uint8_t>(side >> 8);
            b[i + 6] = static_cast<std::uint8_t>(side);
            b[i + 7] = static_cast<std::uint8_t>(side >> 8);
            b[i + 8] = static_cast<std::uint8_t>(side);
            return write_bytes(file, b);
        }
    }
    return false;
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
    make("bomb.tif", [&](const fs::path& f) { return write_tiff_bomb(f, side); });
    make("bomb.png", [&](const fs::path& f) { return write_png_bomb(f, side); });
    make("bomb.jpg", [&](const fs::path& f) { return write_jpeg_bomb(f, side); });
    return ok ? 0 : 1;
}
