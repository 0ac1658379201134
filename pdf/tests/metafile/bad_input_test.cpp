// Metafiles from other people: damaged records, impossible counts and values, endless nesting,
// budgets. Each is refused or bounded; playback never crashes and keeps what it drew.

#include "metafile/tests/record_writer.hpp"
#include "pdf/play_metafile.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

namespace emf_testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small EMF files, damages a field or overruns a limit, and plays them into a PDF sink to
// see whether playback stops or carries on as expected. This function lets a callback add records
// and returns the finished file's bytes; the inner block destroys the writer before the file is
// read back. patch changes one 32-bit number in an otherwise good picture, while other rows build
// their own records. Each row says whether playback completes and how many records it must at
// least refuse. Further tests cut the good picture short, and try EMF+ only and unreadable files.
Bytes build(const std::function<void(RecordWriter&)>& write) {
    testing_support::TempDir dir;
    {
        RecordWriter writer(dir / "m.emf");
        write(writer);
        writer.finish();
    }
    return read_file(dir / "m.emf");
}

// A small picture with a line, a bitmap and text.
Bytes base_picture() {
    return build([](RecordWriter& w) {
        w.add(U_EMRCREATEPEN_set(1, logpen_set(U_PS_SOLID, U_POINT{3, 0}, U_RGB(0, 0, 0))));
        w.add(U_EMRSELECTOBJECT_set(1));
        const U_POINTL line[] = {{10, 10}, {100, 10}, {100, 100}};
        w.add(U_EMRPOLYLINE_set(U_RECTL{0, 0, -1, -1}, 3, line));
        // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows need 16 bytes.
        Dib dib = make_dib(2, 2, 24, U_BI_RGB, {}, Bytes(16, 128));
        w.add(U_EMRSTRETCHDIBITS_set(U_RECTL{0, 0, -1, -1}, {20, 20}, {50, 50}, {0, 0}, {2, 2},
                                     U_DIB_RGB_COLORS, U_SRCCOPY, dib.bitmap_info(),
                                     static_cast<std::uint32_t>(dib.bits.size()), dib.pixels()));
        char16_t hi[] = u"Hi";
        std::uint32_t dx[] = {10, 10};
        char* text = emrtext_set({30, 150}, 2, 2, hi, U_ETO_NO_RECT, U_RECTL{0, 0, 0, 0}, dx);
        w.add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1,
                                   reinterpret_cast<PU_EMRTEXT>(text)));
        // The text block belongs to the caller and is released only after the record made from it
        // has been added.
        std::free(text);
    });
}

// Offset of the first record of `type`.
std::size_t find_record(const Bytes& bytes, std::uint32_t type) {
    // A record starts with its type and its full size, 4 bytes each, so adding the size leads to
    // the next record. Call this on intact bytes only: a size of 0 would keep the walk on the same
    // spot for ever.
    std::size_t at = 0;
    // Leaves room for both 4-byte reads, so a short tail ends the walk.
    while (at + 8 <= bytes.size()) {
        std::uint32_t t, n;
        std::memcpy(&t, &bytes[at], 4);
        std::memcpy(&n, &bytes[at + 4], 4);
        if (t == type) {
            return at;
        }
        at += n;
    }
    throw std::logic_error("record not in the fixture");
}

// field counts from the start of the record: 4 is the record's size and 8 the first value after
// it. The bytes are taken by value, and the record is looked up before the damage is done.
Bytes patch(Bytes bytes, std::uint32_t type, std::size_t field, std::uint32_t value) {
    const std::size_t at = find_record(bytes, type) + field;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

struct BadCase {
    const char* name;
    std::function<Bytes()> make;
    // The test also ties this to the error text, which must be empty exactly when playback
    // completes.
    bool completes;
    // A lower bound; 0 accepts any number of refusals.
    std::uint64_t min_refused = 0;
    // Without a value the row plays under the default limits.
    std::optional<metafile::PlaybackLimits> limits = std::nullopt;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

const BadCase bad_cases[] = {
    {"RecordSizeZero", [] { return patch(base_picture(), U_EMR_POLYLINE, 4, 0); }, false},
    {"RecordSizeNotWholeWords", [] { return patch(base_picture(), U_EMR_POLYLINE, 4, 30); }, false},
    {"RecordSizePastTheFile", [] { return patch(base_picture(), U_EMR_POLYLINE, 4, 0xFFFFFFF8); },
     false},
    {"PointCountOverflows",
     [] {
         // At 8 bytes a point this count needs 0x200000000 bytes, which is 0 in 32 bits, so a size
         // check done in 32 bits would let it pass.
         return patch(base_picture(), U_EMR_POLYLINE, offsetof(U_EMRPOLYLINE, cptl), 0x40000000);
     },
     false},
    {"BitmapSizeWrapsAround",
     [] {
         // This is 2^32 - 16: added to an offset in 32 bits it gives the offset less 16, which
         // seems to lie inside the record.
         return patch(base_picture(), U_EMR_STRETCHDIBITS, offsetof(U_EMRSTRETCHDIBITS, cbBitsSrc),
                      0xFFFFFFF0);
     },
     false},
    {"BitmapOffsetPastItsRecord",
     [] {
         return patch(base_picture(), U_EMR_STRETCHDIBITS, offsetof(U_EMRSTRETCHDIBITS, offBitsSrc),
                      0x7FFFFFF0);
     },
     false},
    {"BitmapTallerThanItsData",
     [] {
         Bytes b = base_picture();
         const std::size_t at = find_record(b, U_EMR_STRETCHDIBITS);
         std::uint32_t off_bmi;
         std::memcpy(&off_bmi, &b[at + offsetof(U_EMRSTRETCHDIBITS, offBmiSrc)], 4);
         const std::uint32_t height = 1000;
         // The height stands 8 bytes into the bitmap header, after its size and width. 1000 rows
         // of 8 bytes would need 8000 bytes where the record has 16. The record itself stays well
         // formed, so playback goes on and refuses only what it cannot draw.
         std::memcpy(&b[at + off_bmi + 8], &height, 4);
         return b;
     },
     true, 1},
    {"TextLongerThanItsRecord",
     [] {
         // The count sits in a structure nested in the record, hence the sum of two offsets. At
         // two bytes a character it asks for 512 MiB.
         return patch(base_picture(), U_EMR_EXTTEXTOUTW,
                      offsetof(U_EMREXTTEXTOUTW, emrtext) + offsetof(U_EMRTEXT, nChars),
                      0x10000000);
     },
     false},
    {"MissingSignature",
     [] { return patch(base_picture(), U_EMR_HEADER, offsetof(U_EMRHEADER, dSignature), 0); },
     false},
    {"ObjectIndexOutsideTheTable",
     [] { return patch(base_picture(), U_EMR_SELECTOBJECT, 8, 0x7FFF0000); }, true, 1},
    {"ObjectCreatedOutsideTheTable",
     [] { return patch(base_picture(), U_EMR_CREATEPEN, 8, 70000); }, true, 2},
    {"SaveDcNestedWithoutEnd",
     [] {
         return build([](RecordWriter& w) {
             for (int i = 0; i < 3000; ++i) {
                 w.add(U_EMRSAVEDC_set());
             }
             // A negative number counts back from the current level, and 5000 is more than the
             // 3000 saves before it.
             w.add(U_EMRRESTOREDC_set(-5000));
             w.add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 50, 50}));
         });
     },
     true, 1977},
    {"SingularWorldTransform",
     [] {
         return build([](RecordWriter& w) {
             w.add(U_EMRSETWORLDTRANSFORM_set(xform_set(0, 0, 0, 0, 10, 10)));
             // The determinant is 1 * 4 - 2 * 2 = 0, so like the all-zero matrix before it this
             // one has no inverse. The two refusals expected match these two records.
             w.add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 2, 2, 4, 0, 0), U_MWT_LEFTMULTIPLY));
             w.add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 50, 50}));
         });
     },
     true, 2},
    {"ZeroAndOverflowingExtents",
     [] {
         return build([](RecordWriter& w) {
             w.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
             // The window extent is the divisor when logical units are mapped to the device, so
             // zero cannot be used.
             w.add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{0, 0}));
             // Numerators and denominators alternate, so this asks for a scale of 1 / 0 in both
             // directions.
             w.add(U_EMRSCALEVIEWPORTEXTEX_set(1, 0, 1, 0));
             w.add(U_EMRSCALEWINDOWEXTEX_set(0x7FFFFFFF, 1, 0x7FFFFFFF, 1));
             w.add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 50, 50}));
         });
     },
     true, 1},
    {"PointsBeyondTheBudget",
     [] {
         return build([](RecordWriter& w) {
             // Ten polylines of 5000 points make 50000 against the 20000 allowed: four fit exactly
             // and the fifth goes over.
             std::vector<U_POINTL> many(5000, U_POINTL{10, 10});
             for (int i = 0; i < 10; ++i) {
                 w.add(U_EMRPOLYLINE_set(U_RECTL{0, 0, -1, -1}, 5000, many.data()));
             }
         });
     },
     false, 0, metafile::PlaybackLimits{1000, 20000, 1 << 20, 1 << 20, 64}},
    {"PatternBrushesBeyondTheirBudget",
     [] {
         return build([](RecordWriter& w) {
             // Each tile has 64 pixels. Against the limit of 150, two tiles fit with 128 and a
             // third would make 192, so the last two of the four are refused.
             Dib tile = make_dib(8, 8, 24, U_BI_RGB, {}, Bytes(8 * 24, 200));
             for (std::uint32_t i = 1; i <= 4; ++i) {
                 w.add(U_EMRCREATEDIBPATTERNBRUSHPT_set(
                     i, U_DIB_RGB_COLORS, tile.bitmap_info(),
                     static_cast<std::uint32_t>(tile.bits.size()), tile.pixels()));
             }
         });
     },
     true, 2, metafile::PlaybackLimits{1000, 20000, 1 << 20, 1 << 20, 64, 150}},
    {"RecordsBeyondTheBudget",
     [] {
         return build([](RecordWriter& w) {
             // 2000 records against a limit of 1000, each harmless on its own; unlike an oversized
             // brush, this ends playback with an error.
             for (int i = 0; i < 2000; ++i) {
                 w.add(U_EMRMOVETOEX_set(U_POINTL{i, i}));
             }
         });
     },
     false, 0, metafile::PlaybackLimits{1000, 20000, 1 << 20, 1 << 20, 64}},
};

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, IsRefusedOrBounded) {
    const BadCase& c = GetParam();
    const Bytes bytes = c.make();
    MiniPdfSink sink;
    const auto playback = pdf::emf::play_metafile_bytes(
        bytes, sink, {0, 0, 1, 1, 240}, c.limits.value_or(metafile::PlaybackLimits{}));
    EXPECT_EQ(playback.report.completed, c.completes) << playback.report.error;
    EXPECT_EQ(playback.report.error.empty(), c.completes);
    EXPECT_GE(playback.report.refused_records, c.min_refused);
    // Whatever happened, the content is balanced: every q has its Q.
    std::istringstream lines(sink.content());
    std::size_t saves = 0, restores = 0;
    for (std::string line; std::getline(lines, line);) {
        // A save may share its line with further operators, so a line that begins with q and a
        // space counts too. Only the totals are compared, not the nesting.
        saves += line == "q" || line.rfind("q ", 0) == 0;
        restores += line == "Q";
    }
    EXPECT_EQ(saves, restores);
}

INSTANTIATE_TEST_SUITE_P(Metafiles, BadInput, testing::ValuesIn(bad_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, FileCutAnywhereEndsCleanly) {
    const Bytes whole = base_picture();
    // Steps of 2 hit every record boundary, because record sizes are multiples of 4, and also cuts
    // inside a 4-byte value.
    for (std::size_t length = 0; length < whole.size(); length += 2) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        MiniPdfSink sink;
        const auto playback = pdf::emf::play_metafile_bytes(cut, sink, {0, 0, 1, 1, 240});
        // A cut between two records reads as an end without its end-of-file record.
        bool between_records = false;
        // Walks the uncut file, so the boundaries are known whatever the cut removed. The position
        // is compared after the size is added, so the start of the file does not count as a
        // boundary.
        for (std::size_t at = 0; at + 8 <= whole.size();) {
            std::uint32_t n;
            std::memcpy(&n, &whole[at + 4], 4);
            at += n;
            between_records = between_records || at == length;
        }
        EXPECT_EQ(playback.report.completed, between_records && length > 0)
            << playback.report.error;
    }
}

TEST(BadInput, EmfPlusOnlyFileDrawsNothingAndFails) {
    // The EMF+ header's dual flag clear, with a GDI rectangle beside it; or the flag set and
    // no GDI drawing in the file.
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual flag without GDI drawing" : "no dual flag");
        const Bytes bytes = build([dual](RecordWriter& w) {
            // The dual flag is bit 16 of the second value; the rest is the same in both rounds.
            const std::uint32_t header[] = {
                0x2B464D45, 0x4001u | (dual ? 1u << 16 : 0u), 28, 16, 0xDBC01002, 1, 96, 96};
            w.add(U_EMRCOMMENT_set(sizeof header, reinterpret_cast<const char*>(header)));
            // Sets state without drawing, so the dual file does hold a GDI record but no GDI
            // picture to fall back on.
            w.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
            if (!dual) {
                w.add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 50, 50}));
            }
        });
        MiniPdfSink sink;
        const auto playback = pdf::emf::play_metafile_bytes(bytes, sink, {0, 0, 1, 1, 240});
        EXPECT_FALSE(playback.report.completed);
        EXPECT_TRUE(playback.report.emf_plus_only);
        EXPECT_EQ(playback.report.error, "EMF+ drawing is not supported");
        // A line segment in PDF content ends in the operator l, so none may appear, not even for
        // the rectangle in the file without the flag.
        EXPECT_EQ(sink.content().find(" l\n"), std::string::npos);
    }
}

TEST(BadInput, UnreadableFileFails) {
    // Both failing calls share this sink, so the final check covers the two of them.
    MiniPdfSink sink;
    EXPECT_FALSE(pdf::play_metafile("/nonexistent/picture.emf", sink, 0, 0, 1, 1, 100));
    testing_support::TempDir dir;
    // Five bytes are fewer than the 8 that a record's type and size take.
    write_file(dir / "text.emf", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(pdf::play_metafile((dir / "text.emf").string(), sink, 0, 0, 1, 1, 100));
    EXPECT_TRUE(sink.content().empty());
}

} // namespace
} // namespace emf_testing
