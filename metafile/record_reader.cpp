#include "metafile/record_reader.hpp"

#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cmath>

namespace metafile {

namespace {

constexpr double default_pixels_per_mm = 96.0 / 25.4;

double pixels_per_mm(std::int32_t pixels, std::int32_t millimeters, std::int32_t micrometers) {
    if (pixels > 0 && micrometers > 0) {
        return pixels * 1000.0 / micrometers;
    }
    if (pixels > 0 && millimeters > 0) {
        return static_cast<double>(pixels) / millimeters;
    }
    return default_pixels_per_mm;
}

} // namespace

double MetafileHeader::pixels_per_mm_x() const noexcept {
    return pixels_per_mm(device.cx, millimeters.cx, micrometers.cx);
}

double MetafileHeader::pixels_per_mm_y() const noexcept {
    return pixels_per_mm(device.cy, millimeters.cy, micrometers.cy);
}

bool Record::passes_library_checks() const noexcept {
    const char* record = reinterpret_cast<const char*>(data_);
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // On a little-endian machine the last argument must be 1 for the sizes to be read as
    // they are stored.
    if (!U_emf_record_sizeok(record, record + size_, &size, &type, 1)) {
        return false;
    }
    return size == size_ && type == type_ && U_emf_record_safe(record) != 0;
}

RecordReader::RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    if (bytes.size() < U_SIZE_EMRHEADER_MIN) {
        throw RecordError("too short for a metafile header");
    }
    Record first(0, bytes.data(), static_cast<std::uint32_t>(U_SIZE_EMRHEADER_MIN));
    const std::uint32_t type = first.u32(0);
    const std::uint32_t size = first.u32(4);
    if (type != record_type::header) {
        throw RecordError("the file does not begin with a metafile header");
    }
    if (size < U_SIZE_EMRHEADER_MIN || size % 4 != 0 || size > bytes.size()) {
        throw RecordError("the metafile header has an impossible size");
    }
    Record head(type, bytes.data(), size);
    if (head.u32(offsetof(U_EMRHEADER, dSignature)) != U_ENHMETA_SIGNATURE) {
        throw RecordError("the metafile header lacks the signature");
    }
    if (!head.passes_library_checks()) {
        throw RecordError("the metafile header is damaged");
    }
    header_.header_size = size;
    header_.bounds = head.rect(offsetof(U_EMRHEADER, rclBounds));
    header_.frame = head.rect(offsetof(U_EMRHEADER, rclFrame));
    header_.declared_bytes = head.u32(offsetof(U_EMRHEADER, nBytes));
    header_.declared_records = head.u32(offsetof(U_EMRHEADER, nRecords));
    header_.handles = head.u16(offsetof(U_EMRHEADER, nHandles));
    header_.device = {head.i32(offsetof(U_EMRHEADER, szlDevice)),
                      head.i32(offsetof(U_EMRHEADER, szlDevice) + 4)};
    header_.millimeters = {head.i32(offsetof(U_EMRHEADER, szlMillimeters)),
                           head.i32(offsetof(U_EMRHEADER, szlMillimeters) + 4)};
    // The header's own fields end where its description or pixel format begins; only then
    // do the later extensions (pixel format, micrometre size) exist.
    std::uint64_t extent = size;
    const std::uint32_t description_chars = head.u32(offsetof(U_EMRHEADER, nDescription));
    const std::uint32_t description_at = head.u32(offsetof(U_EMRHEADER, offDescription));
    if (description_chars != 0 && description_at >= U_SIZE_EMRHEADER_MIN) {
        extent = std::min<std::uint64_t>(extent, description_at);
    }
    if (extent >= offsetof(U_EMRHEADER, bOpenGL)) {
        const std::uint32_t format_bytes = head.u32(offsetof(U_EMRHEADER, cbPixelFormat));
        const std::uint32_t format_at = head.u32(offsetof(U_EMRHEADER, offPixelFormat));
        if (format_bytes != 0 && format_at >= U_SIZE_EMRHEADER_MIN) {
            extent = std::min<std::uint64_t>(extent, format_at);
        }
    }
    if (extent >= offsetof(U_EMRHEADER, szlMicrometers) + 8) {
        const SizeL um{head.i32(offsetof(U_EMRHEADER, szlMicrometers)),
                       head.i32(offsetof(U_EMRHEADER, szlMicrometers) + 4)};
        // Taken only when it agrees with the millimetre size, which it refines.
        auto agrees = [](std::int32_t micro, std::int32_t milli) {
            return micro > 0 && milli > 0 && std::abs(micro / 1000.0 - milli) <= 1 + milli * 0.05;
        };
        if (agrees(um.cx, header_.millimeters.cx) && agrees(um.cy, header_.millimeters.cy)) {
            header_.micrometers = um;
        }
    }
    offset_ = size;
}

std::optional<Record> RecordReader::next() {
    if (finished_) {
        return std::nullopt;
    }
    const std::uint64_t remaining = bytes_.size() - offset_;
    if (remaining == 0) {
        finished_ = true; // a file cut right after a record: take it as ended
        return std::nullopt;
    }
    if (remaining < 8) {
        throw RecordError("a record header runs past the end of the file");
    }
    Record head(0, bytes_.data() + offset_, 8);
    const std::uint32_t type = head.u32(0);
    const std::uint64_t size = head.u32(4);
    if (size < 8 || size % 4 != 0) {
        throw RecordError("a record has an impossible size");
    }
    if (size > remaining) {
        throw RecordError("a record runs past the end of the file");
    }
    Record record(type, bytes_.data() + offset_, static_cast<std::uint32_t>(size));
    offset_ += size;
    if (type == record_type::eof) {
        finished_ = true;
    }
    return record;
}

Point picture_origin(const MetafileHeader& header) {
    // The frame (0.01 mm) in device pixels; a frame without area falls back to the bounds.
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

} // namespace metafile
