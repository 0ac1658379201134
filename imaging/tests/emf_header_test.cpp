// The metafile header reader: every metafile of the corpus, and headers built field by field
// for the rules (record type, signature, size, the three header lengths).
#include "imaging/emf_header.hpp"
#include "platform/tests/temp_dir.hpp"
#include "synthetic_files.hpp"
#include "test_support.hpp"

#include <cmath>

namespace imaging {
namespace {

namespace ts = testing_support;
using ts::Bytes;

// Stores `v` low byte first whatever the host's byte order: 0x464D4520 at offset 40 becomes 20 45
// 4D 46, the characters " EMF". The indexing is unchecked, so `b` must already hold at least `at`
// + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A header record of `size` bytes (88, 100 or 108) for a reference device of 1024 × 768
// pixels and 320 × 240 millimetres, followed by an end-of-file record.
Bytes header_record(std::uint32_t size) {
    // The extra 20 bytes hold the closing record. Zero filling matters because the fields not
    // written below are left at 0.
    Bytes b(size + 20, 0);
    put32(b, 0, 1);
    put32(b, 4, size);
    put32(b, 8, 10); // bounds: left, top, right, bottom
    put32(b, 12, 20);
    put32(b, 16, 300);
    put32(b, 20, 200);
    put32(b, 24, 0); // frame in 0.01 mm
    put32(b, 28, 0);
    put32(b, 32, 8000);
    put32(b, 36, 6000);
    put32(b, 40, 0x464D4520); // " EMF"
    put32(b, 44, 0x10000);
    // Counts both records, so a 108-byte header states 128 bytes, the figure the full-header test
    // expects.
    put32(b, 48, size + 20);
    put32(b, 52, 2);
    // The handle count is a 16-bit field; its high byte at 57 stays 0.
    b[56] = 1;
    put32(b, 72, 1024);
    put32(b, 76, 768);
    put32(b, 80, 320);
    put32(b, 84, 240);
    // In the shorter forms these offsets lie past the header: with 88 bytes the closing record
    // covers 88 to 107, and writing here would overwrite part of it.
    if (size >= 108) {
        put32(b, 100, 320000);
        put32(b, 104, 240000);
    }
    put32(b, size, 14); // EMR_EOF
    put32(b, size + 4, 20);
    return b;
}

TEST(EmfHeader, ReadsEveryFieldOfTheFullHeader) {
    const auto header = parse_emf_header(header_record(108));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->header_size, 108U);
    EXPECT_EQ(header->bounds, (EmfHeader::Rect{10, 20, 300, 200}));
    EXPECT_EQ(header->frame, (EmfHeader::Rect{0, 0, 8000, 6000}));
    EXPECT_EQ(header->version, 0x10000U);
    EXPECT_EQ(header->file_bytes, 128U);
    EXPECT_EQ(header->records, 2U);
    EXPECT_EQ(header->handles, 1U);
    EXPECT_EQ(header->device, (EmfHeader::Size{1024, 768}));
    EXPECT_EQ(header->millimeters, (EmfHeader::Size{320, 240}));
    // Must stay fatal, since the next line dereferences the optional.
    ASSERT_TRUE(header->micrometers);
    EXPECT_EQ(*header->micrometers, (EmfHeader::Size{320000, 240000}));
}

// `change` receives a valid 108-byte header and may patch a field or replace the whole buffer.
struct HeaderCase {
    const char* name;
    std::function<void(Bytes&)> change;
    bool readable;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its messages
// instead of the object's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Each refused case departs from a valid file in one respect. The wrong signature is the same four
// characters in another order ("EMF "), 84 is just under the smallest header of 88, 4096 exceeds
// the 128 bytes present, and 0xFFFFFFFF is -1 as a signed size.
const HeaderCase header_cases[] = {
    {"full_108_bytes", [](Bytes&) {}, true},
    {"without_micrometres_100_bytes", [](Bytes& b) { b = header_record(100); }, true},
    {"original_88_bytes", [](Bytes& b) { b = header_record(88); }, true},
    {"wrong_record_type", [](Bytes& b) { put32(b, 0, 2); }, false},
    {"wrong_signature", [](Bytes& b) { put32(b, 40, 0x20464D45); }, false},
    {"record_shorter_than_a_header", [](Bytes& b) { put32(b, 4, 84); }, false},
    {"record_longer_than_the_file", [](Bytes& b) { put32(b, 4, 4096); }, false},
    {"cut_inside_the_header", [](Bytes& b) { b.resize(80); }, false},
    {"device_without_pixels", [](Bytes& b) { put32(b, 72, 0); }, false},
    {"device_without_millimetres", [](Bytes& b) { put32(b, 84, 0xFFFFFFFF); }, false},
    {"empty", [](Bytes& b) { b.clear(); }, false},
};

class EmfHeaderRule : public testing::TestWithParam<HeaderCase> {};

TEST_P(EmfHeaderRule, AcceptsOnlyAUsableHeader) {
    Bytes bytes = header_record(108);
    GetParam().change(bytes);
    const auto header = parse_emf_header(bytes);
    ASSERT_EQ(header.has_value(), GetParam().readable);
    if (header) {
        EXPECT_EQ(header->device, (EmfHeader::Size{1024, 768}));
        EXPECT_EQ(header->millimeters, (EmfHeader::Size{320, 240}));
        // The micrometre size sits at offsets 100 to 107, so only a header of at least 108 bytes
        // can carry it.
        EXPECT_EQ(header->micrometers.has_value(), header->header_size >= 108);
    }
    // The same from a file.
    const ::testing_support::TempDir dir;
    const auto file = dir / "picture.emf";
    ts::write_bytes(file, bytes);
    EXPECT_EQ(read_emf_header(file.string()).has_value(), GetParam().readable);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fields, EmfHeaderRule, testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmfHeader, MissingFileHasNoHeader) { EXPECT_FALSE(read_emf_header("/nonexistent/x.emf")); }

// Every metafile of the corpus has a usable header whose device gives a plausible density.
TEST(EmfHeader, ReadsEveryMetafileOfTheCorpus) {
    SKIP_WITHOUT_TESTDATA();
    // Counted so that a corpus folder without a matching file fails instead of passing with
    // nothing checked.
    int files = 0;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(ts::testdata_dir() / "emf")) {
        if (item.path().extension() != ".emf")
            continue;
        SCOPED_TRACE(item.path().string());
        ++files;
        const auto header = read_emf_header(item.path().string());
        ASSERT_TRUE(header);
        EXPECT_GE(header->header_size, 88U);
        // Pixels divided by inches; the built header above would give 1024 / (320 / 25.4), about
        // 81 dpi.
        const double dpi = header->device.cx / (header->millimeters.cx / 25.4);
        EXPECT_GT(dpi, 10);
        EXPECT_LT(dpi, 5000);
    }
    EXPECT_GT(files, 0);
}

// Damaged metafiles: the header is read or refused, never read past.
TEST(EmfHeader, SurvivesTheDamagedMetafiles) {
    SKIP_WITHOUT_TESTDATA();
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(ts::testdata_dir() / "broken" / "emf")) {
        SCOPED_TRACE(item.path().string());
        // Either outcome passes; only a header that is returned has to have positive sizes.
        if (const auto header = read_emf_header(item.path().string())) {
            EXPECT_GT(header->device.cx, 0);
            EXPECT_GT(header->millimeters.cy, 0);
        }
    }
}

} // namespace
} // namespace imaging
