#include "pdf/png_predictor.hpp"

#include <cstdlib>
#include <string>

namespace pdf {

namespace {

std::uint8_t paeth(int left, int above, int upper_left) {
    const int p = left + above - upper_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - above);
    const int pc = std::abs(p - upper_left);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(pb <= pc ? above : upper_left);
}

} // namespace

PngPredictor::PngPredictor(std::size_t row_bytes, int bytes_per_pixel)
    : row_bytes_(row_bytes), bpp_(static_cast<std::size_t>(bytes_per_pixel)),
      previous_(row_bytes, 0) {
    for (int type = 0; type < 5; ++type) {
        candidates_[type].assign(row_bytes + 1, 0);
        candidates_[type][0] = static_cast<std::uint8_t>(type);
    }
}

std::span<const std::uint8_t> PngPredictor::filter(const std::uint8_t* row) {
    unsigned long best_sum = ~0ul;
    int best = 0;
    for (int type = 0; type < 5; ++type) {
        std::uint8_t* out = candidates_[type].data() + 1;
        unsigned long sum = 0;
        for (std::size_t i = 0; i < row_bytes_; ++i) {
            const int left = i >= bpp_ ? row[i - bpp_] : 0;
            const int above = previous_[i];
            const int upper_left = i >= bpp_ ? previous_[i - bpp_] : 0;
            int predicted = 0;
            switch (type) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = above;
                break;
            case 3:
                predicted = (left + above) / 2;
                break;
            case 4:
                predicted = paeth(left, above, upper_left);
                break;
            default:
                break;
            }
            out[i] = static_cast<std::uint8_t>(row[i] - predicted);
            sum += static_cast<unsigned long>(std::abs(static_cast<std::int8_t>(out[i])));
        }
        if (sum < best_sum) {
            best_sum = sum;
            best = type;
        }
    }
    previous_.assign(row, row + row_bytes_);
    return candidates_[best];
}

std::string PngPredictor::decode_parms(int colours, int width) {
    return "/DecodeParms << /Predictor 15 /Colors " + std::to_string(colours) +
           " /BitsPerComponent 8 /Columns " + std::to_string(width) + " >>";
}

} // namespace pdf
