/*
 * Decodes the samples of a TIFF frame band by band and hands out pointers to single rows. The
 * constructor checks that libtiff's sizes agree with the plan and allocates the buffers; row()
 * calls load() for each used plane when the asked row lies outside the band held, and
 * SampleRow::set collects one row pointer per plane. Those pointers aim into the band buffers, so
 * decoding another band overwrites what they show.
 */
#include "imaging/tiff_samples.hpp"

#include "imaging/image_error.hpp"

#include <algorithm>

namespace imaging {

BandReader::BandReader(TiffFile& file, const TiffPlan& plan, const DecodeLimits& limits)
    : file_(file), tiff_(file.get()), plan_(plan) {
    const std::uint64_t width = plan.info.width;
    planes_ = plan.separate ? plan.samples : 1;
    const std::uint64_t samples_in_plane = plan.separate ? 1 : plan.samples;
    // Rows are padded to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes.
    row_bytes_ = (width * samples_in_plane * plan.bits + 7) / 8;
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff_)) != row_bytes_)
        throw ImageError(ImageErrc::unsupported,
                         "the TIFF frame has a sample layout the kit does not read");
    tiled_ = TIFFIsTiled(tiff_) != 0;
    if (tiled_) {
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width_);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &band_rows_);
        if (tile_width_ == 0 || band_rows_ == 0)
            file.fail("the TIFF frame has empty tiles");
        tile_row_bytes_ = (std::uint64_t{tile_width_} * samples_in_plane * plan.bits + 7) / 8;
        // load() places each tile with a byte copy, so a tile ending inside a byte would make its
        // right-hand neighbour start there too.
        if ((std::uint64_t{tile_width_} * samples_in_plane * plan.bits) % 8 != 0)
            throw ImageError(ImageErrc::unsupported,
                             "the TIFF frame's tiles do not end on a byte boundary");
        if (static_cast<std::uint64_t>(TIFFTileSize64(tiff_)) != tile_row_bytes_ * band_rows_)
            throw ImageError(ImageErrc::unsupported,
                             "the TIFF frame has a tile layout the kit does not read");
    } else {
        // Without the tag libtiff reports the largest 32-bit value, one strip for the whole frame;
        // the clamp below turns that into the height.
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &band_rows_);
        if (band_rows_ == 0)
            file.fail("the TIFF frame has empty strips");
    }
    // Clamped only after the tile size check, which needs the full tile length.
    band_rows_ = std::min(band_rows_, plan.info.height);
    const std::uint64_t band_bytes =
        row_bytes_ * band_rows_ * planes_ + (tiled_ ? tile_row_bytes_ * band_rows_ : 0);
    if (band_bytes > limits.max_bytes)
        throw ImageError(ImageErrc::too_large, "the TIFF frame's strips or tiles are too large");
    bands_.resize(static_cast<std::size_t>(planes_));
    // Unused planes keep an empty buffer, though the limit above counts them.
    for (int p = 0; p < planes_; ++p)
        if (used(p))
            bands_[static_cast<std::size_t>(p)].resize(
                static_cast<std::size_t>(row_bytes_ * band_rows_));
    if (tiled_)
        tile_.resize(static_cast<std::size_t>(tile_row_bytes_ * band_rows_));
}

// The bytes of row y in plane `plane` (a plane the frame's colour or alpha uses).
const std::uint8_t* BandReader::row(std::uint32_t y, int plane) {
    // With bands of 16 rows, y = 37 gives start 32 and the sixth row of the buffer.
    const std::uint32_t start = y - y % band_rows_;
    // The initial band_start_ equals no possible start, so the first call loads.
    if (start != band_start_) {
        for (int p = 0; p < planes_; ++p)
            if (used(p))
                load(start, p);
        // Recorded after the loads, so a band whose load threw is not taken as present.
        band_start_ = start;
    }
    return bands_[static_cast<std::size_t>(plane)].data() + (y - start) * row_bytes_;
}

void BandReader::load(std::uint32_t start, int plane) {
    // The last band may be short: height 100 in bands of 16 leaves 4 rows at start 96.
    const std::uint32_t rows = std::min(band_rows_, plan_.info.height - start);
    std::uint8_t* band = bands_[static_cast<std::size_t>(plane)].data();
    const auto sample = static_cast<std::uint16_t>(plane);
    if (!tiled_) {
        const std::uint32_t strip = TIFFComputeStrip(tiff_, start, sample);
        const auto bytes = static_cast<tmsize_t>(row_bytes_ * rows);
        if (TIFFReadEncodedStrip(tiff_, strip, band, bytes) < 0)
            file_.fail("a strip of the TIFF frame could not be decoded");
        return;
    }
    for (std::uint32_t x = 0; x < plan_.info.width; x += tile_width_) {
        const std::uint32_t tile = TIFFComputeTile(tiff_, x, start, 0, sample);
        if (TIFFReadEncodedTile(tiff_, tile, tile_.data(), static_cast<tmsize_t>(tile_.size())) < 0)
            file_.fail("a tile of the TIFF frame could not be decoded");
        // Columns past the right edge are padding: width 100 with tiles of 64 takes 36 columns
        // from the second tile.
        const std::uint64_t columns = std::min<std::uint64_t>(tile_width_, plan_.info.width - x);
        const std::uint64_t samples_in_plane = plan_.separate ? 1 : plan_.samples;
        const std::uint64_t bytes = (columns * samples_in_plane * plan_.bits + 7) / 8;
        const std::uint64_t at = (std::uint64_t{x} * samples_in_plane * plan_.bits) / 8;
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(band + r * row_bytes_ + at, tile_.data() + r * tile_row_bytes_, bytes);
    }
}

// Unused planes get a null pointer, so raw() must not be asked for their samples. The first row()
// call loads the band for every used plane, which keeps the pointers gathered in this loop valid
// together.
void SampleRow::set(BandReader& reader, std::uint32_t y) {
    const int planes = plan_.separate ? plan_.samples : 1;
    rows_.resize(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p)
        rows_[static_cast<std::size_t>(p)] = reader.used(p) ? reader.row(y, p) : nullptr;
}

} // namespace imaging
