#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pdf {

// Applies the PNG row filters that /DecodeParms << /Predictor 15 >> undoes, choosing for each
// row the filter (None, Sub, Up, Average, Paeth) whose output has the smallest sum of absolute
// values, as PNG encoders do; on a tie the first of them in that order. Flate then finds more
// to compress in smooth images. One pass over the row sums all five filters, a second writes
// the chosen one; nothing is allocated after construction.
class PngPredictor {
public:
    PngPredictor(std::size_t row_bytes, int bytes_per_pixel);

    // The filtered row, led by its filter type byte; valid until the next call.
    std::span<const std::uint8_t> filter(const std::uint8_t* row);

    // The /DecodeParms entry for a Flate stream of these rows.
    static std::string decode_parms(int colours, int width);

private:
    std::size_t row_bytes_;
    std::size_t bpp_;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> filtered_;
};

} // namespace pdf
