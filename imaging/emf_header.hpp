#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace imaging {

// The header record of an enhanced metafile: what the survey needs to size a page.
struct EmfHeader {
    struct Rect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Size {
        std::int32_t cx = 0, cy = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    std::uint32_t header_size = 0; // 88, 100 or 108 bytes (or more)
    Rect bounds;                   // picture bounds in device units, inclusive
    Rect frame;                    // picture frame in 0.01 mm, inclusive
    std::uint32_t version = 0;
    std::uint32_t file_bytes = 0; // the file's size as its header states it
    std::uint32_t records = 0;
    std::uint16_t handles = 0;
    Size device;                     // szlDevice: the reference device in pixels
    Size millimeters;                // szlMillimeters: the reference device in millimetres
    std::optional<Size> micrometers; // szlMicrometers, present in 108-byte headers
};

inline constexpr std::uint32_t emf_header_record_type = 1;
inline constexpr std::uint32_t emf_signature = 0x464D4520; // " EMF"

// Reads the header from the first bytes of a metafile (at least 88, at most 108 are used)
// whose whole size is `total_size`. Empty when the first record is not a header (type 1,
// at least 88 bytes, the " EMF" signature, no longer than the metafile) or when its
// reference device has no positive size in pixels and millimetres.
std::optional<EmfHeader> parse_emf_header(std::span<const std::uint8_t> head,
                                          std::uint64_t total_size);

// The same for a metafile held whole in memory.
inline std::optional<EmfHeader> parse_emf_header(std::span<const std::uint8_t> bytes) {
    return parse_emf_header(bytes, bytes.size());
}

// The same for a file; empty also when the file cannot be read.
std::optional<EmfHeader> read_emf_header(const std::string& path);

} // namespace imaging
