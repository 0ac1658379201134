#include "metafile/header.hpp"

#include "imaging/byte_source.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace metafile {

namespace {

constexpr std::uint32_t header_type = 1;
constexpr std::uint32_t signature = 0x464D4520; // " EMF"
constexpr std::size_t minimum_size = 88;
constexpr double default_pixels_per_mm = 96.0 / 25.4;
// A picture reaching less than this beyond the device's pixels is taken to fit it.
constexpr double picture_slack = 0.05;
// The largest side a page grows to, in pixels.
constexpr double max_page_pixels = 1 << 30;

// Field offsets in the header record.
constexpr std::size_t at_bounds = 8;
constexpr std::size_t at_frame = 24;
constexpr std::size_t at_signature = 40;
constexpr std::size_t at_version = 44;
constexpr std::size_t at_bytes = 48;
constexpr std::size_t at_records = 52;
constexpr std::size_t at_handles = 56;
constexpr std::size_t at_description_chars = 60;
constexpr std::size_t at_description = 64;
constexpr std::size_t at_device = 72;
constexpr std::size_t at_millimeters = 80;
constexpr std::size_t at_pixel_format_bytes = 88;
constexpr std::size_t at_pixel_format = 92;
constexpr std::size_t at_opengl = 96;
constexpr std::size_t at_micrometers = 100;

std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }
RectL rect_at(const std::uint8_t* p) { return {i32(p), i32(p + 4), i32(p + 8), i32(p + 12)}; }
SizeL size_at(const std::uint8_t* p) { return {i32(p), i32(p + 4)}; }

double pixels_per_mm(std::int32_t pixels, std::int32_t millimeters, std::int32_t micrometers) {
    if (pixels > 0 && micrometers > 0) {
        return pixels * 1000.0 / micrometers;
    }
    if (pixels > 0 && millimeters > 0) {
        return static_cast<double>(pixels) / millimeters;
    }
    return default_pixels_per_mm;
}

// Past this many dots per inch a header describes no device that exists.
constexpr double max_dots_per_inch = 100000;

// Dots per inch as the density gives them, at least one (a device of a few pixels on metres
// is drawn as at one dot per inch); 0 for a density no device has (a pixel count huge against
// its millimetres).
double dots_per_inch(double pixels_per_millimetre) {
    const double dpi = pixels_per_millimetre * 25.4;
    if (!(dpi > 0 && dpi <= max_dots_per_inch))
        return 0;
    return std::max(dpi, 1.0);
}

std::optional<MetafileHeader> refuse(std::string* why, const char* reason) {
    if (why) {
        *why = reason;
    }
    return std::nullopt;
}

std::optional<ReferenceDevice> refuse_device(std::string* why, const char* reason) {
    if (why) {
        *why = reason;
    }
    return std::nullopt;
}

} // namespace

double MetafileHeader::pixels_per_mm_x() const noexcept {
    return pixels_per_mm(device.cx, millimeters.cx, micrometers.cx);
}

double MetafileHeader::pixels_per_mm_y() const noexcept {
    return pixels_per_mm(device.cy, millimeters.cy, micrometers.cy);
}

std::optional<MetafileHeader> parse_header(std::span<const std::uint8_t> head,
                                           std::uint64_t total_size, std::string* why) {
    if (head.size() < minimum_size || total_size < minimum_size) {
        return refuse(why, "too short for a metafile header");
    }
    const std::uint8_t* p = head.data();
    MetafileHeader header;
    header.header_size = u32(p + 4);
    if (u32(p) != header_type) {
        return refuse(why, "the file does not begin with a metafile header");
    }
    if (header.header_size < minimum_size || header.header_size % 4 != 0 ||
        header.header_size > total_size) {
        return refuse(why, "the metafile header has an impossible size");
    }
    if (u32(p + at_signature) != signature) {
        return refuse(why, "the metafile header lacks the signature");
    }
    header.bounds = rect_at(p + at_bounds);
    header.frame = rect_at(p + at_frame);
    header.version = u32(p + at_version);
    header.declared_bytes = u32(p + at_bytes);
    header.declared_records = u32(p + at_records);
    header.handles = static_cast<std::uint16_t>(p[at_handles] | p[at_handles + 1] << 8);
    header.device = size_at(p + at_device);
    header.millimeters = size_at(p + at_millimeters);

    // The header's own fields end where its description or pixel format begins; only then
    // do the later extensions (pixel format, micrometre size) exist.
    std::uint64_t extent = std::min<std::uint64_t>(header.header_size, head.size());
    const std::uint32_t description_chars = u32(p + at_description_chars);
    const std::uint32_t description_at = u32(p + at_description);
    if (description_chars != 0 && description_at >= minimum_size) {
        extent = std::min<std::uint64_t>(extent, description_at);
    }
    if (extent >= at_opengl) {
        const std::uint32_t format_bytes = u32(p + at_pixel_format_bytes);
        const std::uint32_t format_at = u32(p + at_pixel_format);
        if (format_bytes != 0 && format_at >= minimum_size) {
            extent = std::min<std::uint64_t>(extent, format_at);
        }
    }
    if (extent >= at_micrometers + 8) {
        const SizeL um = size_at(p + at_micrometers);
        // Taken only when it agrees with the millimetre size, which it refines.
        auto agrees = [](std::int32_t micro, std::int32_t milli) {
            return micro > 0 && milli > 0 && std::abs(micro / 1000.0 - milli) <= 1 + milli * 0.05;
        };
        if (agrees(um.cx, header.millimeters.cx) && agrees(um.cy, header.millimeters.cy)) {
            header.micrometers = um;
        }
    }
    return header;
}

std::optional<MetafileHeader> read_header(const std::string& path) {
    try {
        imaging::FileSource source(path);
        std::array<std::uint8_t, header_bytes_read> head{};
        const std::ptrdiff_t got = source.read_at(0, head.data(), head.size());
        if (got < 0) {
            return std::nullopt;
        }
        return parse_header({head.data(), static_cast<std::size_t>(got)}, source.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Point picture_origin(const MetafileHeader& header) {
    const RectL& f = header.frame;
    const RectL& b = header.bounds;
    if (f.right > f.left && f.bottom > f.top) {
        return {f.left * header.pixels_per_mm_x() / 100.0,
                f.top * header.pixels_per_mm_y() / 100.0};
    }
    if (b.right > b.left && b.bottom > b.top) {
        return {static_cast<double>(b.left), static_cast<double>(b.top)};
    }
    return {};
}

Point picture_extent(const MetafileHeader& header) {
    const RectL& f = header.frame;
    const RectL& b = header.bounds;
    if (f.right > f.left && f.bottom > f.top) {
        return {(static_cast<double>(f.right) - f.left) * header.pixels_per_mm_x() / 100.0,
                (static_cast<double>(f.bottom) - f.top) * header.pixels_per_mm_y() / 100.0};
    }
    if (b.right > b.left && b.bottom > b.top) {
        return {static_cast<double>(b.right) - b.left + 1,
                static_cast<double>(b.bottom) - b.top + 1};
    }
    return {};
}

std::optional<ReferenceDevice> reference_device(const MetafileHeader& header, std::string* why) {
    if (header.device.cx <= 0 || header.device.cy <= 0) {
        return refuse_device(why, "the metafile's reference device has no size");
    }
    const double dpi_x = dots_per_inch(header.pixels_per_mm_x());
    const double dpi_y = dots_per_inch(header.pixels_per_mm_y());
    if (dpi_x == 0 || dpi_y == 0) {
        return refuse_device(why, "the metafile's reference device has an impossible resolution "
                                  "(its size in pixels does not fit its size in millimetres)");
    }
    // A picture larger than the device grows the page to the next whole pixel, less a hair
    // for the rounding of the frame's hundredths of a millimetre.
    const Point extent = picture_extent(header);
    auto holding = [](std::int32_t device, double picture) {
        const double needed = std::ceil(std::min(picture, max_page_pixels) - picture_slack);
        return static_cast<std::uint32_t>(std::max<double>(device, needed));
    };
    return ReferenceDevice{holding(header.device.cx, extent.x), holding(header.device.cy, extent.y),
                           dpi_x, dpi_y};
}

} // namespace metafile
