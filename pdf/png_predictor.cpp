#include "pdf/png_predictor.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace pdf {

namespace {

enum : int { none, sub, up, average, paeth };

int paeth_predictor(int left, int above, int upper_left) {
    const int p = left + above - upper_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - above);
    const int pc = std::abs(p - upper_left);
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? above : upper_left;
}

// The cost PNG encoders give a filtered byte: its magnitude as a signed value.
unsigned cost(int raw, int predicted) {
    return static_cast<unsigned>(std::abs(static_cast<std::int8_t>(raw - predicted)));
}

template <int type> std::uint8_t filtered(int raw, int left, int above, int upper_left) {
    int predicted = 0;
    if constexpr (type == sub)
        predicted = left;
    else if constexpr (type == up)
        predicted = above;
    else if constexpr (type == average)
        predicted = (left + above) / 2;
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

} // namespace

PngPredictor::PngPredictor(std::size_t row_bytes, int bytes_per_pixel)
    : row_bytes_(row_bytes), bpp_(static_cast<std::size_t>(bytes_per_pixel)),
      previous_(row_bytes, 0), filtered_(row_bytes + 1, 0) {}

std::span<const std::uint8_t> PngPredictor::filter(const std::uint8_t* row) {
    const std::uint8_t* previous = previous_.data();
    // The sums of all five filters in one pass; unsigned long holds any row a bitmap can have.
    std::array<unsigned long, 5> sums{};
    const auto add = [&sums](int raw, int left, int above, int upper_left) {
        sums[none] += cost(raw, 0);
        sums[sub] += cost(raw, left);
        sums[up] += cost(raw, above);
        sums[average] += cost(raw, (left + above) / 2);
        sums[paeth] += cost(raw, paeth_predictor(left, above, upper_left));
    };
    const std::size_t lead = std::min(bpp_, row_bytes_);
    for (std::size_t i = 0; i < lead; ++i)
        add(row[i], 0, previous[i], 0);
    for (std::size_t i = lead; i < row_bytes_; ++i)
        add(row[i], row[i - bpp_], previous[i], previous[i - bpp_]);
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
