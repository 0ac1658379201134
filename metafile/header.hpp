#pragma once

#include "metafile/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace metafile {

struct RectL {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RectL&, const RectL&) = default;
};

struct SizeL {
    std::int32_t cx = 0, cy = 0;
    friend bool operator==(const SizeL&, const SizeL&) = default;
};

// The header record of an enhanced metafile.
struct MetafileHeader {
    std::uint32_t header_size = 0; // 88, 100 or 108 bytes (or more)
    RectL bounds;                  // picture bounds in device units, inclusive
    RectL frame;                   // picture frame in 0.01 mm, inclusive
    std::uint32_t version = 0;
    std::uint32_t declared_bytes = 0; // the file's size as the header states it
    std::uint32_t declared_records = 0;
    std::uint16_t handles = 0;
    SizeL device;      // reference device, pixels
    SizeL millimeters; // reference device, millimetres
    // Reference device, micrometres: zero when the header has no such field or when it
    // disagrees with the millimetre size it refines.
    SizeL micrometers;

    // Reference-device pixels per millimetre, never zero: from the micrometre size where there
    // is one, else from the millimetre size, else 96 dots per inch.
    double pixels_per_mm_x() const noexcept;
    double pixels_per_mm_y() const noexcept;
};

// The bytes of a metafile's beginning that parse_header reads at most.
inline constexpr std::size_t header_bytes_read = 108;

// Reads the header record from the first bytes of a metafile whose whole size is
// `total_size`. Nullopt, with the reason in `why` when given, when the first record is not a
// header: type 1, at least 88 bytes, a multiple of four, no longer than the metafile, with
// the " EMF" signature.
std::optional<MetafileHeader> parse_header(std::span<const std::uint8_t> head,
                                           std::uint64_t total_size, std::string* why = nullptr);

// The same for a metafile held whole in memory.
inline std::optional<MetafileHeader> parse_header(std::span<const std::uint8_t> bytes) {
    return parse_header(bytes, bytes.size());
}

// The same for a file; nullopt also when the file cannot be read.
std::optional<MetafileHeader> read_header(const std::string& path);

// The top-left corner of the metafile's frame in device pixels: where the picture begins.
// A frame without area falls back to the bounds.
Point picture_origin(const MetafileHeader& header);

// The width and height of the metafile's frame in device pixels: how far the picture reaches
// from its origin. A frame without area falls back to the bounds (inclusive), and those
// without area to nothing.
Point picture_extent(const MetafileHeader& header);

// The reference device a metafile was recorded on, as a page is made of it: its size in
// pixels and its resolution in dots per inch, exactly the pixels per millimetre playback
// places the picture with (times 25.4, at least 1), so that a page of the device's pixels is
// as large as the device's millimetres. Playback puts the picture's origin at the page's
// top-left corner; where the picture reaches beyond the device there, the page grows to the
// next whole pixel that holds it, so that none of the picture is cut off. A picture that fits
// keeps the device's size.
struct ReferenceDevice {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double dpi_x = 0;
    double dpi_y = 0;
};

// Nullopt, with the reason in `why` when given, when the header's device has no size in
// pixels or a resolution no device has (past 100,000 dots per inch).
std::optional<ReferenceDevice> reference_device(const MetafileHeader& header,
                                                std::string* why = nullptr);

} // namespace metafile
