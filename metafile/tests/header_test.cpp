// The metafile header reader: every metafile of the corpus, and headers built field by field
// for the rules (record type, signature, size, the three header lengths) and for the
// reference device a page is made of.
#include "metafile/header.hpp"
#include "metafile/record_reader.hpp"
#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace metafile {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path testdata_dir() { return FOLIONIC_TESTDATA_DIR; }

#define SKIP_WITHOUT_TESTDATA()                                                                    \
    do {                                                                                           \
        if (!std::filesystem::is_directory(testdata_dir()))                                        \
            GTEST_SKIP() << "shared test data not found at " << testdata_dir();                    \
    } while (false)

void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A header record of `size` bytes (88, 100 or 108) for a reference device of 1024 × 768
// pixels and 320 × 240 millimetres, followed by an end-of-file record.
Bytes header_record(std::uint32_t size) {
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
    put32(b, 48, size + 20);
    put32(b, 52, 2);
    b[56] = 1;
    put32(b, 72, 1024);
    put32(b, 76, 768);
    put32(b, 80, 320);
    put32(b, 84, 240);
    if (size >= 108) {
        put32(b, 100, 320000);
        put32(b, 104, 240000);
    }
    put32(b, size, 14); // EMR_EOF
    put32(b, size + 4, 20);
    return b;
}

TEST(MetafileHeader, ReadsEveryFieldOfTheFullHeader) {
    const auto header = parse_header(header_record(108));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->header_size, 108U);
    EXPECT_EQ(header->bounds, (RectL{10, 20, 300, 200}));
    EXPECT_EQ(header->frame, (RectL{0, 0, 8000, 6000}));
    EXPECT_EQ(header->version, 0x10000U);
    EXPECT_EQ(header->declared_bytes, 128U);
    EXPECT_EQ(header->declared_records, 2U);
    EXPECT_EQ(header->handles, 1U);
    EXPECT_EQ(header->device, (SizeL{1024, 768}));
    EXPECT_EQ(header->millimeters, (SizeL{320, 240}));
    EXPECT_EQ(header->micrometers, (SizeL{320000, 240000}));
}

struct HeaderCase {
    const char* name;
    std::function<void(Bytes&)> change;
    bool readable;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

const HeaderCase header_cases[] = {
    {"full_108_bytes", [](Bytes&) {}, true},
    {"without_micrometres_100_bytes", [](Bytes& b) { b = header_record(100); }, true},
    {"original_88_bytes", [](Bytes& b) { b = header_record(88); }, true},
    {"wrong_record_type", [](Bytes& b) { put32(b, 0, 2); }, false},
    {"wrong_signature", [](Bytes& b) { put32(b, 40, 0x20464D45); }, false},
    {"record_shorter_than_a_header", [](Bytes& b) { put32(b, 4, 84); }, false},
    {"record_longer_than_the_file", [](Bytes& b) { put32(b, 4, 4096); }, false},
    {"size_not_a_multiple_of_four", [](Bytes& b) { put32(b, 4, 106); }, false},
    {"cut_inside_the_header", [](Bytes& b) { b.resize(80); }, false},
    {"empty", [](Bytes& b) { b.clear(); }, false},
};

class MetafileHeaderRule : public testing::TestWithParam<HeaderCase> {};

TEST_P(MetafileHeaderRule, AcceptsOnlyAHeaderRecord) {
    Bytes bytes = header_record(108);
    GetParam().change(bytes);
    const auto header = parse_header(bytes);
    ASSERT_EQ(header.has_value(), GetParam().readable);
    if (header) {
        EXPECT_EQ(header->device, (SizeL{1024, 768}));
        EXPECT_EQ(header->millimeters, (SizeL{320, 240}));
        EXPECT_EQ(header->micrometers != SizeL{}, header->header_size >= 108);
    }
    // The same from a file, and for playback.
    const ::testing_support::TempDir dir;
    const auto file = dir / "picture.emf";
    write_bytes(file, bytes);
    EXPECT_EQ(read_header(file.string()).has_value(), GetParam().readable);
    bool played = true;
    try {
        RecordReader reader(bytes);
    } catch (const RecordError&) {
        played = false;
    }
    EXPECT_EQ(played, GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Fields, MetafileHeaderRule, testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetafileHeader, MissingFileHasNoHeader) { EXPECT_FALSE(read_header("/nonexistent/x.emf")); }

// The page a survey makes of a metafile and the place playback puts its picture come from
// the same pixels per millimetre: micrometres where they agree, else millimetres, else 96 dpi.
// The resolution is that density exactly, not rounded to whole dots per inch, so that the
// device's pixels make a page of the device's millimetres.
struct DeviceCase {
    const char* name;
    std::function<void(Bytes&)> change;
    std::optional<ReferenceDevice> device;
    double origin_x; // device pixels of a frame whose left edge is at 10 mm
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

const DeviceCase device_cases[] = {
    {"micrometres_refine_millimetres", [](Bytes& b) { put32(b, 100, 320500); },
     ReferenceDevice{1024, 768, 1024 / 320.5 * 25.4, 768 / 240.0 * 25.4}, 1024 * 10 / 320.5},
    {"millimetres_alone", [](Bytes& b) { b = header_record(88); },
     ReferenceDevice{1024, 768, 81.28, 81.28}, 32},
    {"micrometres_that_disagree", [](Bytes& b) { put32(b, 100, 640000); },
     ReferenceDevice{1024, 768, 81.28, 81.28}, 32},
    {"a_whole_number_of_dots_per_inch",
     [](Bytes& b) {
         put32(b, 72, 1920);
         put32(b, 80, 508);
         put32(b, 100, 508000);
     },
     ReferenceDevice{1920, 768, 96, 81.28}, 1920 * 10 / 508.0},
    {"no_millimetres_falls_back_to_96_dpi",
     [](Bytes& b) {
         put32(b, 80, 0);
         put32(b, 84, 0xFFFFFFFF);
     },
     ReferenceDevice{1024, 768, 96, 96}, 10 * 96 / 25.4},
    {"device_without_pixels", [](Bytes& b) { put32(b, 72, 0); }, std::nullopt, 10 * 96 / 25.4},
    // A few pixels on metres: drawn as at one dot per inch.
    {"density_below_one_dot_per_inch",
     [](Bytes& b) {
         put32(b, 80, 52000);
         put32(b, 100, 52000000);
     },
     ReferenceDevice{1024, 768, 1, 81.28}, 1024 * 10 / 52000.0},
    // Billions of dots per inch: no whole number of them fits an int.
    {"pixels_huge_against_millimetres",
     [](Bytes& b) {
         put32(b, 72, 0x7FFFFFFF);
         put32(b, 80, 1);
     },
     std::nullopt, 1000.0 * 0x7FFFFFFF / 100},
    {"rows_huge_against_millimetres",
     [](Bytes& b) {
         put32(b, 76, 0x7FFFFFFF);
         put32(b, 84, 1);
     },
     std::nullopt, 32},
};

class ReferenceDeviceRule : public testing::TestWithParam<DeviceCase> {};

TEST_P(ReferenceDeviceRule, SurveyAndPlaybackAgree) {
    Bytes bytes = header_record(108);
    GetParam().change(bytes);
    put32(bytes, 24, 1000); // the frame's left edge at 10 mm
    const auto header = parse_header(bytes);
    ASSERT_TRUE(header);
    const auto device = reference_device(*header);
    ASSERT_EQ(device.has_value(), GetParam().device.has_value());
    if (device) {
        EXPECT_EQ(device->width, GetParam().device->width);
        EXPECT_EQ(device->height, GetParam().device->height);
        EXPECT_NEAR(device->dpi_x, GetParam().device->dpi_x, 1e-9);
        EXPECT_NEAR(device->dpi_y, GetParam().device->dpi_y, 1e-9);
    }
    EXPECT_NEAR(picture_origin(*header).x, GetParam().origin_x, 1e-9);
    EXPECT_NEAR(picture_origin(RecordReader(bytes).header()).x, GetParam().origin_x, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Densities, ReferenceDeviceRule, testing::ValuesIn(device_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The page holds the whole picture: a frame larger than the device grows it to the next
// whole pixel; a frame that fits, or reaches past it by a rounding hair, keeps the device's
// size. The device is 1024 × 768 pixels on 320 × 240 mm: 3.2 pixels per millimetre.
struct GrowthCase {
    const char* name;
    RectL frame; // 0.01 mm
    RectL bounds;
    std::uint32_t width, height;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

const GrowthCase growth_cases[] = {
    {"frame_that_fits", {0, 0, 8000, 6000}, {10, 20, 300, 200}, 1024, 768},
    {"frame_as_large_as_the_device", {0, 0, 32000, 24000}, {0, 0, 1023, 767}, 1024, 768},
    {"a_rounding_hair_beyond", {0, 0, 32001, 24001}, {0, 0, 1023, 767}, 1024, 768},
    {"wider_than_the_device", {0, 0, 40000, 6000}, {0, 0, 1279, 191}, 1280, 768},
    {"taller_than_the_device", {0, 0, 8000, 30020}, {0, 0, 255, 960}, 1024, 961},
    {"larger_both_ways_away_from_the_origin",
     {-5000, 100000, 35000, 130000},
     {-160, 3200, 1120, 4160},
     1280,
     960},
    {"larger_than_the_device_but_placed_inside_it",
     {10000, 10000, 30000, 20000},
     {320, 320, 960, 640},
     1024,
     768},
    {"no_frame_takes_the_bounds", {0, 0, 0, 0}, {0, 0, 1499, 99}, 1500, 768},
};

class PageGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(PageGrowth, PageHoldsTheFrame) {
    Bytes bytes = header_record(108);
    const GrowthCase& c = GetParam();
    const std::int32_t frame[] = {c.frame.left, c.frame.top, c.frame.right, c.frame.bottom};
    const std::int32_t bounds[] = {c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom};
    for (std::size_t i = 0; i < 4; ++i) {
        put32(bytes, 24 + 4 * i, static_cast<std::uint32_t>(frame[i]));
        put32(bytes, 8 + 4 * i, static_cast<std::uint32_t>(bounds[i]));
    }
    const auto header = parse_header(bytes);
    ASSERT_TRUE(header);
    const auto device = reference_device(*header);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->width, c.width);
    EXPECT_EQ(device->height, c.height);
    EXPECT_NEAR(device->dpi_x, 81.28, 1e-9); // the density stays the device's
    // The grown page holds the picture placed at its corner.
    const Point extent = picture_extent(*header);
    EXPECT_LE(extent.x, device->width + 0.05);
    EXPECT_LE(extent.y, device->height + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Frames, PageGrowth, testing::ValuesIn(growth_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every metafile of the corpus has a usable header whose device gives a plausible density.
TEST(MetafileHeader, ReadsEveryMetafileOfTheCorpus) {
    SKIP_WITHOUT_TESTDATA();
    int files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(testdata_dir() / "emf")) {
        if (item.path().extension() != ".emf")
            continue;
        SCOPED_TRACE(item.path().string());
        ++files;
        const auto header = read_header(item.path().string());
        ASSERT_TRUE(header);
        EXPECT_GE(header->header_size, 88U);
        const auto device = reference_device(*header);
        ASSERT_TRUE(device);
        EXPECT_GT(device->dpi_x, 10);
        EXPECT_LT(device->dpi_x, 5000);
    }
    EXPECT_GT(files, 0);
}

// Damaged metafiles: the header is read or refused, never read past.
TEST(MetafileHeader, SurvivesTheDamagedMetafiles) {
    SKIP_WITHOUT_TESTDATA();
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(testdata_dir() / "broken" / "emf")) {
        SCOPED_TRACE(item.path().string());
        if (const auto header = read_header(item.path().string())) {
            EXPECT_GE(header->header_size, 88U);
            EXPECT_LE(header->header_size, std::filesystem::file_size(item.path()));
            EXPECT_GT(header->pixels_per_mm_x(), 0);
            EXPECT_GT(header->pixels_per_mm_y(), 0);
        }
    }
}

} // namespace
} // namespace metafile
