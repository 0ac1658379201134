#pragma once

#include "imaging/tiff_plan.hpp"

#include "imaging/pixel_layout.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace imaging {

// The samples of one frame: strips or tiles are read one band of rows at a time into one
// buffer per plane.
class BandReader {
public:
    // Throws ImageError when the frame's layout is one the reader does not handle or its
    // bands would pass `limits`.
    BandReader(TiffFile& file, const TiffPlan& plan, const DecodeLimits& limits);

    // The bytes of row y in plane `plane` (a plane the frame's colour or alpha uses); rows
    // are read in order, a band of whole strips or tile rows at a time.
    const std::uint8_t* row(std::uint32_t y, int plane);

    // Separate planes of extra samples that are not alpha are never read.
    bool used(int plane) const {
        return planes_ == 1 || plane < plan_.colour_samples || plane == plan_.alpha_sample;
    }

private:
    void load(std::uint32_t start, int plane);

    TiffFile& file_;
    TIFF* tiff_;
    const TiffPlan& plan_;
    int planes_ = 1;
    bool tiled_ = false;
    std::uint64_t row_bytes_ = 0;
    std::uint32_t band_rows_ = 0;
    std::uint32_t tile_width_ = 0;
    std::uint64_t tile_row_bytes_ = 0;
    std::uint32_t band_start_ = 0xFFFFFFFF;
    std::vector<std::vector<std::uint8_t>> bands_;
    std::vector<std::uint8_t> tile_;
};

// Sample c of pixel x in the current row, given each plane's row bytes.
class SampleRow {
public:
    explicit SampleRow(const TiffPlan& plan) : plan_(plan), max_((1U << plan.bits) - 1) {}

    // Points at row y of every plane the frame uses.
    void set(BandReader& reader, std::uint32_t y);

    unsigned raw(std::uint32_t x, int c) const {
        const std::uint8_t* row = plan_.separate ? rows_[static_cast<std::size_t>(c)] : rows_[0];
        const std::uint64_t index =
            plan_.separate ? x : std::uint64_t{x} * plan_.samples + static_cast<unsigned>(c);
        switch (plan_.bits) {
        case 8:
            return row[index];
        case 16: { // libtiff has already put 16-bit samples into machine order
            std::uint16_t v;
            std::memcpy(&v, row + 2 * index, 2);
            return v;
        }
        default: {
            const std::uint64_t bit = index * plan_.bits;
            const std::uint8_t* p = row + bit / 8;
            const unsigned offset = static_cast<unsigned>(bit % 8);
            // Up to 16 bits starting inside a byte span at most three bytes.
            const unsigned span = (offset + plan_.bits + 7) / 8;
            std::uint32_t window = 0;
            for (unsigned i = 0; i < span; ++i)
                window = window << 8 | p[i];
            return (window >> (span * 8 - offset - plan_.bits)) & max_;
        }
        }
    }

    // Sample c of pixel x scaled to 8 bits.
    unsigned value(std::uint32_t x, int c) const {
        const unsigned v = raw(x, c);
        switch (plan_.bits) {
        case 8:
            return v;
        case 16:
            return reduce16(v);
        default:
            return (v * 255U + max_ / 2) / max_;
        }
    }

    unsigned max() const { return max_; }

private:
    const TiffPlan& plan_;
    unsigned max_;
    std::vector<const std::uint8_t*> rows_;
};

} // namespace imaging
