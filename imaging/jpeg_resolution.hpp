#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace imaging {

// A resolution in dots per inch, as a file states it (not yet rounded).
struct Resolution {
    double x = 0;
    double y = 0;
};

// The resolution of an EXIF APP1 segment's main image directory (the payload after the
// marker and length, starting with "Exif\0\0"): XResolution and YResolution with
// ResolutionUnit (inches when absent, centimetres converted, "no unit" gives none).
// Empty when the segment gives no usable resolution or is malformed.
std::optional<Resolution> exif_resolution(std::span<const std::uint8_t> payload);

// The resolution of a Photoshop APP13 segment (payload starting with "Photoshop 3.0\0"):
// its ResolutionInfo resource (0x03ED), which holds pixels per inch whatever its display
// unit. Empty when there is none or the segment is malformed.
std::optional<Resolution> photoshop_resolution(std::span<const std::uint8_t> payload);

} // namespace imaging
