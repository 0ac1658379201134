/*
 * Produces metafile fixtures through libUEMF and builds the raw byte blocks that bitmap and region
 * records carry. A RecordWriter writes its header record on construction, takes further records
 * through add, and needs an explicit finish, because the destructor only releases the library's
 * objects. The helpers serialise fields lowest byte first, whatever the host's byte order.
 */
#include "metafile/tests/record_writer.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace emf_testing {

RecordWriter::RecordWriter(const std::filesystem::path& file) {
    // Both calls return nonzero on failure.
    if (emf_start(file.c_str(), 1 << 16, 1 << 16, &track_) || htable_create(128, 128, &handles_)) {
        throw std::runtime_error("libUEMF cannot start a metafile");
    }
    // Bounds are inclusive pixels, hence the minus one: 0..319 by 0..239.
    const U_RECTL bounds{0, 0, fixture_width - 1, fixture_height - 1};
    // The frame is in 0.01 mm. The device has 1024 / 320 = 3.2 pixels per mm, so 320 pixels are
    // 100 mm, or 10000, and 240 pixels are 7500.
    const U_RECTL frame{0, 0, fixture_width * 100 * 10 / 32, fixture_height * 100 * 10 / 32};
    add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, U_SIZEL{1024, 768}, U_SIZEL{320, 240},
                        0));
}

RecordWriter::~RecordWriter() {
    if (track_) {
        emf_free(&track_);
    }
    if (handles_) {
        htable_free(&handles_);
    }
}

void RecordWriter::add(char* record) {
    // A null record, as from a U_EMR*_set call that failed, is reported like a failed append.
    if (!record || emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), track_, 1)) {
        throw std::runtime_error("libUEMF cannot append a record");
    }
}

void RecordWriter::finish() {
    if (finished_) {
        return;
    }
    // Set before the writing, so that a second call cannot append another end-of-file record even
    // when the first one threw.
    finished_ = true;
    add(U_EMREOF_set(0, nullptr, track_));
    if (emf_finish(track_, handles_)) {
        throw std::runtime_error("libUEMF cannot write the metafile");
    }
}

namespace {

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    }
}

void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

} // namespace

Dib make_dib(int width, int height, int bits_per_pixel, std::uint32_t compression,
             const std::vector<std::uint32_t>& palette_rgb, std::vector<std::uint8_t> bits,
             const std::vector<std::uint32_t>& masks) {
    Dib dib;
    put32(dib.info, 40);
    put32(dib.info, static_cast<std::uint32_t>(width));
    put32(dib.info, static_cast<std::uint32_t>(height));
    put16(dib.info, 1);
    put16(dib.info, static_cast<std::uint16_t>(bits_per_pixel));
    put32(dib.info, compression);
    // The length before the padding below: 6 bytes of pixels are recorded as 6 though the buffer
    // grows to 8.
    put32(dib.info, static_cast<std::uint32_t>(bits.size()));
    put32(dib.info, 2835);
    put32(dib.info, 2835);
    put32(dib.info, static_cast<std::uint32_t>(palette_rgb.size()));
    put32(dib.info, 0);
    // Masks sit between the 40-byte header and the colour table, so the order of these two loops
    // is part of the format.
    for (std::uint32_t m : masks) {
        put32(dib.info, m);
    }
    for (std::uint32_t rgb : palette_rgb) {
        dib.info.push_back(static_cast<std::uint8_t>(rgb));       // blue
        dib.info.push_back(static_cast<std::uint8_t>(rgb >> 8));  // green
        dib.info.push_back(static_cast<std::uint8_t>(rgb >> 16)); // red
        dib.info.push_back(0);
    }
    // Pads the end of the buffer only; rows that need four-byte alignment must arrive already
    // padded.
    while (bits.size() % 4) {
        bits.push_back(0);
    }
    dib.bits = std::move(bits);
    return dib;
}

std::vector<std::uint8_t> region_data(const std::vector<U_RECTL>& rects) {
    std::vector<std::uint8_t> v;
    // The header is 32 bytes: four fields and the bounding box. Each rectangle adds 16, so two
    // rectangles make 64 bytes in all.
    put32(v, 32);
    put32(v, 1);
    put32(v, static_cast<std::uint32_t>(rects.size()));
    put32(v, static_cast<std::uint32_t>(rects.size() * 16));
    // Starts inside out so that the first rectangle sets all four sides; with no rectangles it is
    // written as it stands.
    U_RECTL box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (const U_RECTL& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    for (std::int32_t x : {box.left, box.top, box.right, box.bottom}) {
        put32(v, static_cast<std::uint32_t>(x));
    }
    for (const U_RECTL& r : rects) {
        for (std::int32_t x : {r.left, r.top, r.right, r.bottom}) {
            put32(v, static_cast<std::uint32_t>(x));
        }
    }
    return v;
}

// A file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace emf_testing
