#include "pdf/png_predictor.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace pdf {

namespace {

enum : int { none, sub, up, average, paeth };

// Paeth's predictor written as selections rather than branches, so that the loops over a row
// are vectorised: of left, above and upper left, the one nearest to left + above - upper left,
// on a tie in that order.
inline int paeth_predictor(int left, int above, int upper_left) {
    const int pa = std::abs(above - upper_left);
    const int pb = std::abs(left - upper_left);
    const int pc = std::abs(left + above - 2 * upper_left);
    const int above_or_upper_left = pb <= pc ? above : upper_left;
    return pa <= pb && pa <= pc ? left : above_or_upper_left;
}

// The cost PNG encoders give a filtered byte: its magnitude as a signed value.
inline unsigned cost(int raw, int predicted) {
    const unsigned d = static_cast<unsigned>(raw - predicted) & 0xFFu;
    return d < 128 ? d : 256 - d;
}

template <int type> std::uint8_t filtered(int raw, int left, int above, int upper_left) {
    int predicted = 0;
    if constexpr (type == sub)
        predicted = left;
    else if constexpr (type == up)
        predicted = above;
    else if constexpr (type == average)
        predicted = (left + above) >> 1;
    else if constexpr (type == paeth)
        predicted = paeth_predictor(left, above, upper_left);
    return static_cast<std::uint8_t>(raw - predicted);
}

// Writes the row filtered by `type`; the first `bpp` bytes have no left neighbour.
template <int type>
void apply(const std::uint8_t* row, const std::uint8_t* previous, std::size_t row_bytes,
           std::size_t bpp, std::uint8_t* out) {
    const std::size_t lead = std::min(bpp, row_bytes);
    for (std::size_t i = 0; i < lead; ++i)
        out[i] = filtered<type>(row[i], 0, previous[i], 0);
    for (std::size_t i = lead; i < row_bytes; ++i)
        out[i] = filtered<type>(row[i], row[i - bpp], previous[i], previous[i - bpp]);
}

using Sums = std::array<unsigned long, 5>;

// Adds the costs of the five filters over bytes [begin, end) of a row, all of which have a
// left neighbour. Sums of at most 2^24 bytes fit 32 bits, which the vectorised loop keeps.
void add_costs(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bpp,
               std::size_t begin, std::size_t end, Sums& sums) {
    constexpr std::size_t piece = std::size_t{1} << 24;
    while (begin < end) {
        const std::size_t stop = std::min(end, begin + piece);
        std::uint32_t s_none = 0, s_sub = 0, s_up = 0, s_average = 0, s_paeth = 0;
        for (std::size_t i = begin; i < stop; ++i) {
            const int raw = row[i];
            const int left = row[i - bpp];
            const int above = previous[i];
            const int upper_left = previous[i - bpp];
            s_none += cost(raw, 0);
            s_sub += cost(raw, left);
            s_up += cost(raw, above);
            s_average += cost(raw, (left + above) >> 1);
            s_paeth += cost(raw, paeth_predictor(left, above, upper_left));
        }
        sums[none] += s_none;
        sums[sub] += s_sub;
        sums[up] += s_up;
        sums[average] += s_average;
        sums[paeth] += s_paeth;
        begin = stop;
    }
}

} // namespace

PngPredictor::PngPredictor(std::size_t row_bytes, int bytes_per_pixel)
    : row_bytes_(row_bytes), bpp_(static_cast<std::size_t>(bytes_per_pixel)),
      previous_(row_bytes, 0), filtered_(row_bytes + 1, 0) {}

std::span<const std::uint8_t> PngPredictor::filter(const std::uint8_t* row) {
    const std::uint8_t* previous = previous_.data();
    // The sums of all five filters in one pass; unsigned long holds any row a bitmap can have.
    Sums sums{};
    const std::size_t lead = std::min(bpp_, row_bytes_);
    for (std::size_t i = 0; i < lead; ++i) {
        sums[none] += cost(row[i], 0);
        sums[sub] += cost(row[i], 0);
        sums[up] += cost(row[i], previous[i]);
        sums[average] += cost(row[i], previous[i] >> 1);
        sums[paeth] += cost(row[i], paeth_predictor(0, previous[i], 0));
    }
    add_costs(row, previous, bpp_, lead, row_bytes_, sums);
    const int best = static_cast<int>(std::min_element(sums.begin(), sums.end()) - sums.begin());

    std::uint8_t* out = filtered_.data() + 1;
    filtered_[0] = static_cast<std::uint8_t>(best);
    switch (best) {
    case none:
        std::copy(row, row + row_bytes_, out);
        break;
    case sub:
        apply<sub>(row, previous, row_bytes_, bpp_, out);
        break;
    case up:
        apply<up>(row, previous, row_bytes_, bpp_, out);
        break;
    case average:
        apply<average>(row, previous, row_bytes_, bpp_, out);
        break;
    default:
        apply<paeth>(row, previous, row_bytes_, bpp_, out);
        break;
    }
    std::copy(row, row + row_bytes_, previous_.begin());
    return filtered_;
}

std::string PngPredictor::decode_parms(int colours, int width) {
    return "/DecodeParms << /Predictor 15 /Colors " + std::to_string(colours) +
           " /BitsPerComponent 8 /Columns " + std::to_string(width) + " >>";
}

} // namespace pdf
