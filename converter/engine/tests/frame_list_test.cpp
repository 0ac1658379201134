#include "converter/engine/frame_list.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <stdexcept>

using namespace engine;

namespace {

FrameRecord frame(std::string path, int frame_index = 0, bool multipage = false) {
    FrameRecord record;
    record.path = std::move(path);
    record.frame_index = frame_index;
    record.multipage = multipage;
    record.bit_depth = 24;
    record.image_type = 3;
    record.width = 320;
    record.height = 240;
    record.dpi_x = 96;
    record.dpi_y = 96;
    return record;
}

void expect_same(const FrameRecord& got, const FrameRecord& want, std::size_t index) {
    EXPECT_EQ(got.path, want.path) << index;
    EXPECT_EQ(got.frame_index, want.frame_index) << index;
    EXPECT_EQ(got.multipage, want.multipage) << index;
    EXPECT_EQ(got.bit_depth, want.bit_depth) << index;
    EXPECT_EQ(got.image_type, want.image_type) << index;
    EXPECT_EQ(got.width, want.width) << index;
    EXPECT_EQ(got.height, want.height) << index;
    EXPECT_EQ(got.dpi_x, want.dpi_x) << index;
    EXPECT_EQ(got.dpi_y, want.dpi_y) << index;
}

// Every frame comes back as it went in, whatever its path shares with the frames around it:
// pages of one file, files of one folder, one name in two folders, a folder met again later,
// paths without a folder or at the root, a name that begins another.
TEST(FrameList, GivesBackEveryFrameAsItWasAdded) {
    std::vector<FrameRecord> frames = {
        frame("/scans/book.tif", 0, true),
        frame("/scans/book.tif", 1, true),
        frame("/scans/book.tif", 2, true),
        frame("/scans/cover.jpg"),
        frame("/photos/cover.jpg"),
        frame("/scans/book.tif", 0, true),
        frame("/scans/book.ti"),
        frame("/scans/book.tiff"),
        frame("relative.png"),
        frame("/root.bmp"),
        frame("//twice/a.png"),
        frame("/folder/"),
        frame(""),
        frame("/scans/b\xC3\xA4nde.png"),
    };
    frames[3].image_type = metafile_type;
    frames[3].bit_depth = 0;
    frames[4].bit_depth = 64;
    frames[4].width = std::numeric_limits<std::uint32_t>::max();
    frames[4].height = 1;
    frames[5].dpi_x = 203.2;
    frames[5].dpi_y = 97.99999999999999;

    FrameList list;
    for (const FrameRecord& record : frames)
        list.push_back(record);
    list.shrink_to_fit();
    ASSERT_EQ(list.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        expect_same(list[i], frames[i], i);
    std::size_t walked = 0;
    for (const FrameRecord& record : list) {
        expect_same(record, frames[walked], walked);
        ++walked;
    }
    EXPECT_EQ(walked, frames.size());
    expect_same(FrameList(frames).front(), frames.front(), 0);
}

// Sizes, resolutions and kinds shared between frames come back for each frame as it was, bit
// for bit: shapes met again soon, again only after many others, and resolutions that compare
// equal without being the same (0 and -0) or do not compare equal to themselves (NaN).
TEST(FrameList, GivesBackEachFramesShapeExactly) {
    std::vector<FrameRecord> frames;
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t k = 0; k < 11; ++k) {
            FrameRecord record = frame("/scans/page" + std::to_string(k) + ".png");
            record.width = 100 + k;
            record.height = k % 2 == 0 ? 200 : 300;
            record.bit_depth = k % 3 == 0 ? 1 : 24;
            frames.push_back(record);
        }
    FrameRecord turned = frames[0];
    std::swap(turned.width, turned.height);
    frames.insert(frames.begin() + 1, turned);
    frames.insert(frames.begin() + 3, turned);
    for (const double dpi : {0.0, -0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 300.0}) {
        FrameRecord odd = frame("/odd.png");
        odd.dpi_x = dpi;
        odd.dpi_y = -dpi;
        frames.push_back(odd);
    }
    frames.push_back(frame("/many.tif", 0, true));
    frames.push_back(frame("/many.tif", 1, false));

    const FrameList list(frames);
    ASSERT_EQ(list.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord got = list[i];
        EXPECT_EQ(got.path, frames[i].path) << i;
        EXPECT_EQ(got.width, frames[i].width) << i;
        EXPECT_EQ(got.height, frames[i].height) << i;
        EXPECT_EQ(got.bit_depth, frames[i].bit_depth) << i;
        EXPECT_EQ(got.image_type, frames[i].image_type) << i;
        EXPECT_EQ(got.frame_index, frames[i].frame_index) << i;
        EXPECT_EQ(got.multipage, frames[i].multipage) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.dpi_x),
                  std::bit_cast<std::uint64_t>(frames[i].dpi_x))
            << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.dpi_y),
                  std::bit_cast<std::uint64_t>(frames[i].dpi_y))
            << i;
    }
}

// What the list cannot give back whole is refused, and the list stays as it was.
TEST(FrameList, RefusesWhatItCannotGiveBack) {
    FrameList list;
    list.push_back(frame("/a.png"));
    FrameRecord deep = frame("/b.png");
    deep.bit_depth = 1 << 20;
    EXPECT_THROW(list.push_back(deep), std::length_error);
    EXPECT_THROW(list.push_back(frame(std::string("/c\0d.png", 8))), std::invalid_argument);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "/a.png");
}

} // namespace
