// Hostile sizes: headers that claim absurd images, and the limits a caller sets. Each ends
// in an ImageError before the decoder allocates for the claimed size (the sanitizer build
// would report an allocation of tens of gigabytes).
#include "imaging/decoder.hpp"
#include "imaging/image_error.hpp"
#include "platform/tests/temp_dir.hpp"
#include "synthetic_files.hpp"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imaging {
namespace {

namespace ts = testing_support;
using ts::Bytes;

void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

Bytes read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real PNG whose header then claims `width` × `height` (CRC fixed up).
void png_claiming(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height) {
    ts::write_png(file, 2, 2);
    Bytes b = read_file(file);
    put_be32(b, 16, width); // IHDR data starts after signature (8), length (4), type (4)
    put_be32(b, 20, height);
    put_be32(b, 29, crc32(&b[12], 17));
    ts::write_bytes(file, b);
}

// A real JPEG whose frame header then claims `width` × `height`.
void jpeg_claiming(const std::filesystem::path& file, std::uint16_t width, std::uint16_t height,
                   int components = 3) {
    ts::JpegRecipe recipe;
    recipe.components = components;
    ts::write_jpeg(file, recipe);
    Bytes b = read_file(file);
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<std::uint8_t>(height >> 8);
            b[i + 6] = static_cast<std::uint8_t>(height);
            b[i + 7] = static_cast<std::uint8_t>(width >> 8);
            b[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    ts::write_bytes(file, b);
}

// A TIFF directory claiming an 8-bit grey image of `width` × `height` in one byte of data.
void tiff_claiming(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                   std::uint32_t compression = 1, std::uint32_t strip_bytes = 1) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t entries[][3] = {{256, 4, width},       {257, 4, height},     {258, 3, 8},
                                        {259, 3, compression}, {262, 3, 1},          {273, 4, 110},
                                        {278, 4, height},      {279, 4, strip_bytes}};
    put16(8);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        put32(e[2]);
    }
    put32(0);
    b.resize(b.size() + strip_bytes, 0x7F);
    ts::write_bytes(file, b);
}

// A TIFF of `frames` small grey frames.
void tiff_frames(const std::filesystem::path& file, int frames) {
    TIFF* t = TIFFOpen(file.c_str(), "w");
    for (int i = 0; i < frames; ++i) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4U);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2U);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        std::uint8_t row[4] = {1, 2, 3, 4};
        TIFFWriteScanline(t, row, 0, 0);
        TIFFWriteScanline(t, row, 1, 0);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

DecodeLimits limits_with(std::uint64_t pixels, std::uint64_t bytes, std::uint32_t frames) {
    DecodeLimits limits;
    limits.max_pixels = pixels;
    limits.max_bytes = bytes;
    limits.max_frames = frames;
    return limits;
}

struct LimitCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    int frame;
    DecodeLimits limits;
    ImageErrc code;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase limit_cases[] = {
    {"png_100000_square",
     [](auto& f) { png_claiming(f, 100000, 100000); },
     0,
     {},
     ImageErrc::too_large},
    {"png_one_row_too_wide",
     [](auto& f) { png_claiming(f, 0x7FFFFFFF, 1); },
     0,
     {},
     ImageErrc::too_large},
    {"jpeg_60000_square",
     [](auto& f) { jpeg_claiming(f, 60000, 60000); },
     0,
     {},
     ImageErrc::too_large},
    {"tiff_100000_square",
     [](auto& f) { tiff_claiming(f, 100000, 100000); },
     0,
     {},
     ImageErrc::too_large},
    {"tiff_4_gib_of_rows",
     [](auto& f) { tiff_claiming(f, 1, 0xFFFFFFFF); },
     0,
     {},
     ImageErrc::too_large},
    {"bmp_40000_square",
     [](auto& f) { ts::write_bytes(f, ts::bmp_bytes(40000, 40000, 0, 0, false)); },
     0,
     {},
     ImageErrc::too_large},
    {"bmp_header_claims_more_rows_than_the_file_has",
     [](auto& f) {
         Bytes b = ts::bmp_bytes(3, 2, 0, 0);
         b[23] = 0x10; // height 2 -> 4098 rows in a file that holds 2
         ts::write_bytes(f, b);
     },
     0,
     {},
     ImageErrc::corrupt},
    // Limits the caller sets.
    {"pixel_limit", [](auto& f) { ts::write_png(f, 16, 8); }, 0, limits_with(127, 1 << 20, 10),
     ImageErrc::too_large},
    {"byte_limit", [](auto& f) { ts::write_jpeg(f, {}); }, 0, limits_with(1000, 383, 10),
     ImageErrc::too_large},
    {"frame_limit", [](auto& f) { tiff_frames(f, 3); }, 0, limits_with(1000, 1 << 20, 2),
     ImageErrc::too_large},
    {"frame_past_the_last", [](auto& f) { tiff_frames(f, 3); }, 3, {}, ImageErrc::no_such_frame},
    {"negative_frame", [](auto& f) { tiff_frames(f, 3); }, -1, {}, ImageErrc::no_such_frame},
};

class Limit : public testing::TestWithParam<LimitCase> {};

TEST_P(Limit, RefusesBeforeDecoding) {
    const LimitCase& c = GetParam();
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "hostile").string();
    c.write(file);
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "probe" : "decode");
        try {
            if (probe)
                probe_image(file, c.frame, 0, c.limits);
            else
                decode_image(file, c.frame, 0, c.limits);
            ADD_FAILURE() << "no error";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Limit, testing::ValuesIn(limit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files of a few hundred bytes whose headers claim 30000 × 30000 grey pixels: inside the
// decoding budget, but far more than their data can give. Each is refused from its header alone, in
// a child process whose peak memory is measured.
struct BombCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

const BombCase bomb_cases[] = {
    {"tiff", [](auto& f) { tiff_claiming(f, 30000, 30000); }},
    {"png", [](auto& f) { png_claiming(f, 30000, 30000); }},
    {"jpeg", [](auto& f) { jpeg_claiming(f, 30000, 30000, /*components=*/1); }},
};

class Bomb : public testing::TestWithParam<BombCase> {};

TEST_P(Bomb, RefusedInLittleMemory) {
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "bomb").string();
    GetParam().write(file);
    ASSERT_LT(std::filesystem::file_size(file), 1024u);
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "probe" : "decode");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 1; // decoded: not refused
            try {
                if (probe)
                    probe_image(file);
                else
                    decode_image(file);
            } catch (const ImageError& error) {
                code = error.code() == ImageErrc::corrupt ? 0 : 2;
            } catch (...) {
                code = 3;
            }
            ::_exit(code);
        }
        int status = 0;
        rusage usage{};
        ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 decoded, 2 another refusal, 3 another exception";
        EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "peak KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, Bomb, testing::ValuesIn(bomb_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// LZW gives at most 1703 bytes for one coded byte: a header claiming more is refused from the
// header alone, one just under the ceiling is not.
TEST(Limit, LzwDataCannotClaimMoreThanItsCeiling) {
    const ::testing_support::TempDir dir;
    const auto file = dir / "lzw.tif";
    // 2,000,000 bytes of grey samples from 1000 coded bytes: 2000 to 1.
    tiff_claiming(file, 2000, 1000, COMPRESSION_LZW, 1000);
    try {
        probe_image(file.string());
        ADD_FAILURE() << "no error";
    } catch (const ImageError& error) {
        EXPECT_EQ(error.code(), ImageErrc::corrupt) << error.what();
    }
    // From 1250 coded bytes: 1600 to 1, which LZW can reach.
    tiff_claiming(file, 2000, 1000, COMPRESSION_LZW, 1250);
    EXPECT_EQ(probe_image(file.string()).width, 2000u);
}

// Read system calls this process has made so far.
long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

// Every frame of a long TIFF probed and then decoded in turn, as a survey and its pages do:
// the directory chain is read once, so the reads grow with the frames, not with their square
// (walking the chain again for each frame took 4,000,000 reads here).
TEST(TiffChain, FramesInTurnReadTheChainOnce) {
    if (read_calls() < 0)
        GTEST_SKIP() << "no read counts in /proc/self/io";
    constexpr int frames = 2000;
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "long.tif").string();
    tiff_frames(file, frames);
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "probe" : "decode");
        const long before = read_calls();
        for (int i = 0; i < frames; ++i) {
            const ImageInfo info = probe ? probe_image(file, i) : decode_image(file, i).info;
            ASSERT_EQ(info.frames, frames);
            ASSERT_EQ(info.frame, i);
        }
        EXPECT_LT(read_calls() - before, 40L * frames);
    }
}

// Just inside the limits, the same files decode.
TEST(Limit, AllowsWhatFits) {
    const ::testing_support::TempDir dir;
    const std::string file = (dir / "small.png").string();
    ts::write_png(file, 16, 8);
    EXPECT_EQ(decode_image(file, 0, 0, limits_with(128, 1 << 20, 1)).info.width, 16U);
    const std::string frames = (dir / "frames.tif").string();
    tiff_frames(frames, 3);
    EXPECT_EQ(decode_image(frames, 2, 0, limits_with(8, 1 << 20, 3)).info.frames, 3);
}

} // namespace
} // namespace imaging
