#pragma once

#include "metafile/header.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace metafile {

// A metafile that cannot be read on: a record that breaks the format's rules. Playback of
// the file ends there; what was drawn before stays.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One record, already checked to lie inside the file. Every field read is checked against
// the record's size; a read past it throws RecordError.
class Record {
public:
    Record(std::uint32_t type, const std::uint8_t* data, std::uint32_t size) noexcept
        : type_(type), data_(data), size_(size) {}

    std::uint32_t type() const noexcept { return type_; }
    std::uint32_t size() const noexcept { return size_; }
    const std::uint8_t* data() const noexcept { return data_; }

    std::uint8_t u8(std::uint64_t offset) const { return read<std::uint8_t>(offset); }
    std::uint16_t u16(std::uint64_t offset) const { return read<std::uint16_t>(offset); }
    std::int16_t i16(std::uint64_t offset) const { return read<std::int16_t>(offset); }
    std::uint32_t u32(std::uint64_t offset) const { return read<std::uint32_t>(offset); }
    std::int32_t i32(std::uint64_t offset) const { return read<std::int32_t>(offset); }
    float f32(std::uint64_t offset) const { return read<float>(offset); }
    RectL rect(std::uint64_t offset) const {
        return {i32(offset), i32(offset + 4), i32(offset + 8), i32(offset + 12)};
    }

    // True when `count` items of `item_size` bytes starting at `offset` lie inside the record.
    bool holds(std::uint64_t offset, std::uint64_t count, std::uint64_t item_size) const noexcept {
        if (item_size != 0 && count > (std::uint64_t{1} << 40) / item_size) {
            return false;
        }
        return offset <= size_ && count * item_size <= size_ - offset;
    }
    // The bytes [offset, offset + length); throws RecordError when they leave the record.
    std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t length) const {
        if (!holds(offset, length, 1)) {
            throw RecordError("record field past the end of its record");
        }
        return {data_ + offset, static_cast<std::size_t>(length)};
    }

    // Runs libUEMF's own size and content checks on this record; false when it refuses it.
    // Only meaningful for the record types libUEMF implements.
    bool passes_library_checks() const noexcept;

private:
    template <typename T> T read(std::uint64_t offset) const {
        if (!holds(offset, 1, sizeof(T))) {
            throw RecordError("record field past the end of its record");
        }
        T value;
        std::memcpy(&value, data_ + offset, sizeof(T));
        return value;
    }

    std::uint32_t type_;
    const std::uint8_t* data_;
    std::uint32_t size_;
};

// Walks the records of an enhanced metafile held in memory. The header is checked when the
// reader is made; every further record's size is checked in 64-bit arithmetic before it is
// handed out. The bytes must outlive the reader.
class RecordReader {
public:
    // Throws RecordError when `bytes` does not start with a valid metafile header.
    explicit RecordReader(std::span<const std::uint8_t> bytes);

    const MetafileHeader& header() const noexcept { return header_; }

    // The next record after the header; nullopt after the end-of-file record or at the end of
    // the data. Throws RecordError for a record that does not fit the data.
    std::optional<Record> next();

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t offset_ = 0;
    bool finished_ = false;
    MetafileHeader header_;
};

// Record types, as the metafile format numbers them.
namespace record_type {
inline constexpr std::uint32_t header = 1;
inline constexpr std::uint32_t eof = 14;
} // namespace record_type

} // namespace metafile
