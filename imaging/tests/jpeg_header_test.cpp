// The standard Huffman tables put into a JPEG stream that leaves them out (a Motion-JPEG
// frame), and the streams that keep what they have.
#include "imaging/decoder.hpp"
#include "imaging/image.hpp"
#include "imaging/jpeg_header.hpp"
#include "platform/tests/temp_dir.hpp"
#include "synthetic_files.hpp"
#include "test_support.hpp"

#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

namespace imaging {
namespace {

using testing_support::Bytes;
using testing_support::testdata_dir;

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Offsets of the segments with marker `code` before the first scan.
std::vector<std::size_t> segments(const Bytes& jpeg, std::uint8_t code) {
    std::vector<std::size_t> found;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        if (jpeg[at + 1] == code)
            found.push_back(at);
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return found;
}

std::size_t segment_length(const Bytes& jpeg, std::size_t at) {
    return 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
}

// The stream without its DHT segments, as a Motion-JPEG frame is stored.
Bytes without_tables(Bytes jpeg) {
    const std::vector<std::size_t> tables = segments(jpeg, 0xC4);
    for (auto at = tables.rbegin(); at != tables.rend(); ++at)
        jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(*at),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(*at + segment_length(jpeg, *at)));
    return jpeg;
}

// A picture with detail, so that many codes of each table are used, restarted every row of
// blocks: libjpeg codes it with the standard tables (no optimised coding), or arithmetic.
Bytes libjpeg_stream(int components, bool arithmetic = false) {
    ::testing_support::TempDir dir;
    const auto file = dir / "picture.jpg";
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    FILE* out = std::fopen(file.c_str(), "wb");
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = 64;
    cinfo.image_height = 48;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(64 * static_cast<std::size_t>(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (unsigned i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i * 37 + y * 11 + (i * y) % 29) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
    return file_bytes(file);
}

std::vector<std::uint8_t> pixels_of(const Bytes& jpeg) {
    MemorySource source(jpeg);
    return decode_image(source, 0, image_type_jpeg).bitmap.pixels;
}

// The segment holds the very tables libjpeg writes when it codes with the standard ones:
// luminance DC and AC, then chrominance DC and AC.
TEST(StandardHuffmanTables, AreTheTablesLibjpegWrites) {
    const Bytes jpeg = libjpeg_stream(3);
    Bytes bodies;
    for (std::size_t at : segments(jpeg, 0xC4))
        bodies.insert(bodies.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(at + segment_length(jpeg, at)));
    const auto segment = standard_huffman_segment();
    ASSERT_EQ(segment.size(), bodies.size() + 4);
    EXPECT_EQ(segment[0], 0xFF);
    EXPECT_EQ(segment[1], 0xC4);
    EXPECT_EQ(std::size_t{segment[2]} << 8 | segment[3], segment.size() - 2);
    EXPECT_EQ(Bytes(segment.begin() + 4, segment.end()), bodies);
}

struct TablesCase {
    const char* name;
    std::function<Bytes()> stream;
    bool completed; // the standard tables are put in
};

void PrintTo(const TablesCase& c, std::ostream* os) { *os << c.name; }

const TablesCase tables_cases[] = {
    {"colour_frame_without_tables", [] { return without_tables(libjpeg_stream(3)); }, true},
    {"grey_frame_without_tables", [] { return without_tables(libjpeg_stream(1)); }, true},
    {"frame_with_its_tables", [] { return libjpeg_stream(3); }, false},
    {"arithmetic_coding", [] { return libjpeg_stream(3, true); }, false},
    {"ends_before_its_scan",
     [] {
         Bytes jpeg = without_tables(libjpeg_stream(3));
         jpeg.resize(segments(jpeg, 0xC0).at(0) + 8);
         return jpeg;
     },
     false},
    {"no_jpeg", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }, false},
};

class StandardTablesFor : public testing::TestWithParam<TablesCase> {};

// A frame without tables gets the one segment right before its scan and nothing else
// changes; it then decodes to the pixels of the stream libjpeg wrote with the same tables.
TEST_P(StandardTablesFor, StreamsThatLackThem) {
    const Bytes stream = GetParam().stream();
    const auto completed = with_standard_huffman_tables(stream);
    ASSERT_EQ(completed.has_value(), GetParam().completed);
    if (!completed)
        return;
    const auto header = read_jpeg_header(stream);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->embeddable);
    const auto scan = stream.begin() + static_cast<std::ptrdiff_t>(header->first_scan);
    Bytes expected(stream.begin(), scan);
    const auto segment = standard_huffman_segment();
    expected.insert(expected.end(), segment.begin(), segment.end());
    expected.insert(expected.end(), scan, stream.end());
    EXPECT_EQ(*completed, expected);
    const auto after = read_jpeg_header(*completed);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->huffman_tables);
    EXPECT_TRUE(after->embeddable);
    EXPECT_FALSE(with_standard_huffman_tables(*completed)) << "put in once only";
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardTablesFor, testing::ValuesIn(tables_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StandardHuffmanTables, DecodeAsTheWrittenTables) {
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Bytes written = libjpeg_stream(components);
        const auto completed = with_standard_huffman_tables(without_tables(written));
        ASSERT_TRUE(completed);
        EXPECT_EQ(pixels_of(*completed), pixels_of(written));
    }
}

// A Motion-JPEG frame (an AVI1 APP0 marker, a restart interval, no tables) is carried with
// the tables put in before its scan, so that the PDF can take it as it is (the decoder
// matrix compares its pixels with ImageMagick's decode of the file itself).
TEST(MotionJpegFrame, IsCarriedWithTheStandardTables) {
    SKIP_WITHOUT_TESTDATA();
    const auto path = testdata_dir() / "jpeg/jpeg-decoder/mjpeg.jpg";
    const Bytes file = file_bytes(path);
    const auto before = read_jpeg_header(file);
    ASSERT_TRUE(before);
    ASSERT_FALSE(before->huffman_tables);
    Image image;
    ASSERT_TRUE(image.Load(path.string(), 0));
    const Bitmap bitmap = image.MakeBitmap();
    ASSERT_NE(bitmap.jpeg, nullptr);
    const Bytes& carried = bitmap.jpeg->bytes;
    const auto segment = standard_huffman_segment();
    ASSERT_EQ(carried.size(), file.size() + segment.size());
    const auto scan = static_cast<std::ptrdiff_t>(before->first_scan);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + scan, carried.begin()));
    EXPECT_TRUE(std::equal(segment.begin(), segment.end(), carried.begin() + scan));
    EXPECT_TRUE(std::equal(file.begin() + scan, file.end(),
                           carried.begin() + scan + static_cast<std::ptrdiff_t>(segment.size())));
    const auto after = read_jpeg_header(carried);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->embeddable);
    EXPECT_EQ(bitmap.jpeg->components, 3);

    // Read for copying, the frame is not decoded and carries the same bytes.
    CopyableCodings wanted;
    wanted.jpeg = true;
    Image coded;
    ASSERT_TRUE(coded.LoadCoded(path.string(), wanted));
    const Bitmap copyable = coded.MakeBitmap();
    EXPECT_TRUE(copyable.coded_only());
    ASSERT_NE(copyable.jpeg, nullptr);
    EXPECT_EQ(copyable.jpeg->bytes, carried);
    EXPECT_EQ(copyable.jpeg->components, 3);
}

} // namespace
} // namespace imaging
