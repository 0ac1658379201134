// The Flate stage: what it is given comes back from a zlib inflate, whether the stream is held
// whole for libdeflate or grows past the limit and goes on through zlib, in pieces of any size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <zlib.h>

#include "pdf/pipeline.hpp"

namespace {

struct FlateCase {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> pieces; // written in turn, the last one repeated to the end
};

void PrintTo(const FlateCase& c, std::ostream* out) { *out << c.name; }

constexpr std::size_t limit = pdf::FlateFilter::whole_limit;

const FlateCase flate_cases[] = {
    {"empty", 0, {1}},
    {"one_byte", 1, {1}},
    {"rows", 100'000, {301}},
    {"exactly_the_limit", limit, {limit}},
    {"one_write_past_the_limit", limit + 1, {limit + 1}},
    {"rows_past_the_limit", limit + 70'000, {4'000'000, 9'999}},
    {"past_the_limit_then_empty_writes", limit + 5, {limit + 5, 0}},
};

std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& coded, std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, coded.data(), static_cast<uLong>(coded.size())),
              Z_OK);
    out.resize(length);
    return out;
}

class FlateFilterTest : public testing::TestWithParam<FlateCase> {};

TEST_P(FlateFilterTest, InflatesToWhatWasWritten) {
    const FlateCase& c = GetParam();
    std::vector<std::uint8_t> data(c.size);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<std::uint8_t>(i % 251 < 200 ? i / 977 : seed >> 24);
    }
    pdf::BufferSink sink;
    pdf::FlateFilter flate(sink);
    std::size_t at = 0, piece = 0;
    for (std::size_t n = 0; at < data.size() || n < c.pieces.size(); ++n) {
        piece = n < c.pieces.size() ? c.pieces[n] : piece;
        if (piece == 0 && n >= c.pieces.size())
            break;
        const std::size_t take = std::min(piece, data.size() - at);
        flate.write(std::span(data.data() + at, take));
        at += take;
    }
    ASSERT_EQ(at, data.size());
    flate.finish();
    flate.finish(); // a second finish adds nothing
    EXPECT_LT(sink.bytes().size(), data.size() + 64);
    EXPECT_EQ(inflate_all(sink.bytes(), data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Streams, FlateFilterTest, testing::ValuesIn(flate_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the content, a stream comes out no larger than zlib's level 6 makes it, and the
// same bytes give the same stream: pictures of fine detail (coded faster), drawings of flat
// areas and repeated text (coded as before), short and long.
struct ContentCase {
    const char* name;
    std::size_t size;
    std::uint8_t (*byte)(std::size_t at, std::uint32_t random);
};

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

const ContentCase content_cases[] = {
    // Rows of small differences around a slow gradient, as the row predictor leaves a photo.
    {"fine_detail", 3u << 20,
     [](std::size_t at, std::uint32_t random) {
         return static_cast<std::uint8_t>((at / 3000) % 7 + (random >> 29) - (random >> 30) * 3);
     }},
    {"fine_detail_short", 200'000,
     [](std::size_t, std::uint32_t random) { return static_cast<std::uint8_t>(random >> 29); }},
    {"flat_areas", 3u << 20,
     [](std::size_t at, std::uint32_t) {
         return static_cast<std::uint8_t>(at % 3000 < 2000 ? 0 : (at / 50'000) * 37);
     }},
    // Lines of a content stream, each with its own numbers.
    {"repeated_text", 2u << 20,
     [](std::size_t at, std::uint32_t) {
         static constexpr char line[] = "BT /F1 12 Tf 72 0000 Td (Line 0000 of the page) Tj ET\n";
         constexpr std::size_t length = sizeof line - 1;
         const std::size_t column = at % length;
         const std::size_t number = at / length;
         const bool digit = (column >= 16 && column < 20) || (column >= 30 && column < 34);
         if (!digit)
             return static_cast<std::uint8_t>(line[column]);
         const std::size_t place = column < 20 ? 19 - column : 33 - column;
         const std::size_t value = column < 20 ? number * 7 % 9973 : number;
         std::size_t divisor = 1;
         for (std::size_t i = 0; i < place; ++i)
             divisor *= 10;
         return static_cast<std::uint8_t>('0' + value / divisor % 10);
     }},
    // Short streams, as a picture page's content stream, up to the longest of them and past it.
    {"empty", 0, [](std::size_t, std::uint32_t) { return std::uint8_t{0}; }},
    {"picture_page", 33,
     [](std::size_t at, std::uint32_t) {
         return static_cast<std::uint8_t>("q 2480 0 0 3508 0 0 cm /Im1 Do Q"[at]);
     }},
    {"short_noise", 512,
     [](std::size_t, std::uint32_t random) { return static_cast<std::uint8_t>(random >> 24); }},
    {"short_lines", 512,
     [](std::size_t at, std::uint32_t) {
         return static_cast<std::uint8_t>("0 0 m 612 792 l S\n"[at % 18] + (at / 18) % 3);
     }},
    {"past_short", 513,
     [](std::size_t at, std::uint32_t random) {
         return static_cast<std::uint8_t>(at % 64 < 32 ? 'x' : random >> 24);
     }},
};

class FlateContent : public testing::TestWithParam<ContentCase> {};

TEST_P(FlateContent, NoLargerThanZlibAndTheSameEachTime) {
    const ContentCase& c = GetParam();
    std::vector<std::uint8_t> data(c.size);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = c.byte(i, seed);
    }
    const auto coded = [&] {
        pdf::BufferSink sink;
        pdf::FlateFilter flate(sink);
        flate.write(data);
        flate.finish();
        return sink.bytes();
    };
    const std::vector<std::uint8_t> first = coded();
    EXPECT_EQ(inflate_all(first, data.size()), data);
    EXPECT_EQ(coded(), first);

    std::vector<std::uint8_t> by_zlib(compressBound(static_cast<uLong>(data.size())));
    uLongf length = static_cast<uLongf>(by_zlib.size());
    ASSERT_EQ(compress2(by_zlib.data(), &length, data.data(), static_cast<uLong>(data.size()), 6),
              Z_OK);
    EXPECT_LE(first.size(), length);
}

INSTANTIATE_TEST_SUITE_P(Streams, FlateContent, testing::ValuesIn(content_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
