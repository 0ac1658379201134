/*
 * Steps through a metafile in memory, one record at a time. The constructor validates the header
 * and sets offset_ behind it; each next() then checks a record's stored size against the remaining
 * bytes before wrapping it and moving on.
 */
#include "metafile/record_reader.hpp"

#include "metafile/emf_library.hpp"

#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cmath>

namespace metafile {

bool Record::passes_library_checks() const noexcept {
    const char* record = reinterpret_cast<const char*>(data_);
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // On a little-endian machine the last argument must be 1 for the sizes to be read as
    // they are stored.
    if (!U_emf_record_sizeok(record, record + size_, &size, &type, 1)) {
        return false;
    }
    // The library reads size and type from the bytes again, and both must agree with what this
    // Record was built with.
    return size == size_ && type == type_ && U_emf_record_safe(record) != 0;
}

RecordReader::RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    std::string why;
    if (!emf_library(why)) {
        throw RecordError(why);
    }
    const std::optional<MetafileHeader> header = parse_header(bytes, bytes.size(), &why);
    if (!header) {
        throw RecordError(why);
    }
    if (!Record(record_type::header, bytes.data(), header->header_size).passes_library_checks()) {
        throw RecordError("the metafile header is damaged");
    }
    header_ = *header;
    offset_ = header_.header_size;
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
    // A provisional eight-byte record, used only to read the type and size fields.
    Record head(0, bytes_.data() + offset_, 8);
    const std::uint32_t type = head.u32(0);
    const std::uint64_t size = head.u32(4);
    // A size below 8 would not cover these two fields, and a size of 0 would never advance.
    if (size < 8 || size % 4 != 0) {
        throw RecordError("a record has an impossible size");
    }
    if (size > remaining) {
        throw RecordError("a record runs past the end of the file");
    }
    Record record(type, bytes_.data() + offset_, static_cast<std::uint32_t>(size));
    offset_ += size;
    if (type == record_type::eof) {
        // The end record itself is still returned; the following call gives nullopt.
        finished_ = true;
    }
    return record;
}

} // namespace metafile
