#pragma once

#include "imaging/bitmap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

namespace imaging::testing_support {

inline std::filesystem::path testdata_dir() { return FOLIONIC_TESTDATA_DIR; }

// Skips the current test when the shared test files are not there.
#define SKIP_WITHOUT_TESTDATA()                                                                    \
    do {                                                                                           \
        if (!std::filesystem::is_directory(::imaging::testing_support::testdata_dir()))            \
            GTEST_SKIP() << "shared test data not found at "                                       \
                         << ::imaging::testing_support::testdata_dir();                            \
    } while (false)

// The colour a bitmap shows at (x, y), through its palette when it has one.
inline std::array<std::uint8_t, 3> pixel_rgb(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* row = bitmap.row(y);
    unsigned index = 0;
    switch (bitmap.bits_per_pixel) {
    case 24:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case 8:
        index = row[x];
        break;
    case 4:
        index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15U;
        break;
    default:
        index = (row[x >> 3] >> (7 - (x & 7))) & 1U;
        break;
    }
    const PaletteEntry& entry = bitmap.palette.at(index);
    return {entry.red, entry.green, entry.blue};
}

// A test name made of a file's relative path and a frame number.
inline std::string case_name(const std::string& path, int frame = -1) {
    std::string name;
    for (char c : path)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (frame >= 0)
        name += "_frame" + std::to_string(frame);
    return name;
}

} // namespace imaging::testing_support
