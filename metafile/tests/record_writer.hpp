#pragma once

#include <uemf.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace emf_testing {

// The fixtures' reference device: 1024 × 768 pixels on 320 × 240 mm, and a frame of
// 320 × 240 pixels at its corner.
inline constexpr int fixture_width = 320;
inline constexpr int fixture_height = 240;

// Writes a metafile record by record with libUEMF's writer, on the fixtures' reference device.
class RecordWriter {
public:
    explicit RecordWriter(const std::filesystem::path& file);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Appends a record made by a U_EMR*_set function and frees it.
    void add(char* record);
    EMFHANDLES* handles() { return handles_; }
    // Appends the end-of-file record and writes the file.
    void finish();

private:
    EMFTRACK* track_ = nullptr;
    EMFHANDLES* handles_ = nullptr;
    bool finished_ = false;
};

// A BITMAPINFO (header and colour table) and pixel rows, as the bitmap records carry them.
struct Dib {
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;

    U_BITMAPINFO* bitmap_info() { return reinterpret_cast<U_BITMAPINFO*>(info.data()); }
    char* pixels() { return reinterpret_cast<char*>(bits.data()); }
};

// A BITMAPINFOHEADER of 40 bytes followed by `palette` (RGBQUAD order), with `bits` as given.
Dib make_dib(int width, int height, int bits_per_pixel, std::uint32_t compression,
             const std::vector<std::uint32_t>& palette_rgb, std::vector<std::uint8_t> bits,
             const std::vector<std::uint32_t>& masks = {});

// U_RGNDATA of rectangles, owned as bytes.
std::vector<std::uint8_t> region_data(const std::vector<U_RECTL>& rects);

std::vector<std::uint8_t> read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

} // namespace emf_testing
