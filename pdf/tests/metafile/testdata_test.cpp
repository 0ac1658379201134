// The shared real-world metafiles: every one plays to its end or fails cleanly.

#include "pdf/play_metafile.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"
#include "pdf/tests/metafile/similarity.hpp"

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

namespace emf_testing {
namespace {

namespace fs = std::filesystem;

const fs::path testdata = FOLIONIC_TESTDATA_DIR;

// Collects the files of `folder` and its subfolders. A folder that does not exist gives an empty
// list, which the tests turn into a skip rather than a failure. The extension is matched with its
// case, so ".EMF" is passed over.
std::vector<fs::path> metafiles_under(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".emf") {
                files.push_back(entry.path());
            }
        }
    }
    // Directory iteration has no fixed order; sorting keeps the traces and the printed scores in
    // the same order from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Files whose picture is in EMF+ records alone: the EMF+ header lacks the dual flag, or
// claims it with no GDI drawing record in the file.
const std::set<std::string> emf_plus_only = {"TestDrawStringTransparent.emf",
                                             "test_libuemf_p_ref.emf"};

TEST(SharedMetafiles, EveryFilePlaysToItsEnd) {
    const auto files = metafiles_under(testdata / "emf");
    if (files.empty()) {
        GTEST_SKIP() << "shared test data not found at " << testdata;
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        MiniPdfSink sink;
        const auto bytes = pdf::emf::read_metafile(file.string(), std::uint64_t{1} << 30);
        // An unreadable file ends the whole test here, since the next line dereferences `bytes`;
        // the EXPECT checks further down let the loop go on to the other files.
        ASSERT_TRUE(bytes);
        // The five numbers are filled in the same order as in compare_with_reference: horizontal
        // and vertical offset, the two zoom factors and the page height.
        const auto playback = pdf::emf::play_metafile_bytes(*bytes, sink, {0, 0, 1, 1, 1000});
        // These files must be reported as what they are and not as completed. For the others
        // completion is not enough: the sink must also have received content, so a playback that
        // draws nothing fails.
        if (emf_plus_only.count(file.filename().string())) {
            EXPECT_TRUE(playback.report.emf_plus_only);
            EXPECT_FALSE(playback.report.completed);
        } else {
            EXPECT_TRUE(playback.report.completed) << playback.report.error;
            EXPECT_FALSE(sink.content().empty());
        }
    }
}

TEST(SharedMetafiles, DamagedFilesEndCleanly) {
    const auto files = metafiles_under(testdata / "broken" / "emf");
    if (files.empty()) {
        GTEST_SKIP() << "shared test data not found at " << testdata;
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        MiniPdfSink sink;
        // The outcome differs from file to file; what matters is that playback ends without a
        // crash or a sanitizer report.
        const bool played = pdf::play_metafile(file.string(), sink, 0, 0, 1, 1, 1000);
        // Both results are accepted, because a damaged file may still play.
        if (!played) {
            SUCCEED();
        }
    }
}

// The least similarity to the independent renderer each file must reach. Where the two
// renderers differ and the player follows the records, the bar is lower and the reason says
// what the independent renderer does otherwise; nullopt where it draws nothing to compare.
struct Bar {
    // With nullopt the file is not rendered for comparison at all.
    std::optional<double> least;
    // Empty for the ordinary bar. It is dereferenced to see whether there is a reason to print, so
    // it must not be null.
    const char* reason;
};

// Looks up the bare file name, so files of the same name in different subfolders share an entry. A
// name without an entry gets 0.6, the bar that the tests of the similarity measure itself use.
Bar required_similarity(const std::string& name) {
    static const std::map<std::string, Bar> exceptions = {
        {"test-065.emf", {0.03, "it fills with a black default brush; the system's is white"}},
        {"test-109.emf", {0.15, "it leaves out the text, arrows and labels"}},
        {"test-118.emf", {0.4, "it draws the picture larger than its bounds"}},
        {"test-125.emf", {0.05, "it ignores the window origin that RestoreDC brings back"}},
        {"test-154.emf", {0.12, "it draws the user-styled dashed pen solid"}},
        {"test-156.emf", {0.4, "it leaves out the circles, axes and table rules"}},
        {"test-165.emf",
         {0.35, "it draws one-pixel grid lines faint where pdftoppm keeps them whole"}},
        {"test-167.emf", {0.35, "it moves the last text line away from its recorded bounds"}},
        {"test-171.emf", {0.02, "it leaves out the opaque text background and pen widths"}},
        {"test-174.emf",
         {0.4, "it shows Wingdings codes as letters; the player shows replacements"}},
        {"test-185.emf",
         {0.35, "it shows glyph numbers as letters; the player shows replacements"}},
        {"test-186.emf", {0.25, "it fills an open path that is only stroked"}},
        {"EA-test-file-001.emf", {std::nullopt, "it draws nothing (bounds above the origin)"}},
        {"ETO_PDY.emf", {std::nullopt, "it draws nothing"}},
        {"TestDrawString.emf", {std::nullopt, "it ignores the recorded advances of the text"}},
        {"TextMapMode.emf", {0.4, "it leaves out the text labels"}},
        {"computer_mail.emf", {0.3, "it fills the clip-path shapes black"}},
    };
    const auto found = exceptions.find(name);
    return found == exceptions.end() ? Bar{0.6, ""} : found->second;
}

// Renders `file` with the player and with emf2svg-conv + rsvg-convert, both showing the
// header's bounds rectangle at about 360 pixels on its longer side.
std::optional<double> compare_with_reference(const fs::path& file, const fs::path& work) {
    // Each way out with nullopt, here and below, means that there is no score, which the caller
    // prints as "not compared" and does not count as a failure.
    const auto bytes = pdf::emf::read_metafile(file.string(), std::uint64_t{1} << 30);
    if (!bytes) {
        return std::nullopt;
    }
    const auto header = metafile::RecordReader(*bytes).header();
    const double bw = header.bounds.right - header.bounds.left;
    const double bh = header.bounds.bottom - header.bounds.top;
    if (bw <= 0 || bh <= 0) {
        return std::nullopt; // no bounds to compare within
    }
    // Bounds of 720 × 180 give 0.5 and a picture of 360 × 90. The limits take over at the
    // extremes: 20 × 10 would need 18 and gets 8, so it comes out at 160 × 80.
    const double zoom = std::clamp(360 / std::max(bw, bh), 0.01, 8.0);
    const fs::path svg = work / "reference.svg";
    const fs::path png = work / "reference.png";
    // The second program reads the SVG that the first one writes, and runs only if the first
    // returned 0. The white background matters because the measure takes white as the absence of
    // ink.
    if (run_program({"emf2svg-conv", "-i", file.string(), "-o", svg.string()}) != 0 ||
        run_program({"rsvg-convert", "-z", std::to_string(zoom), "-b", "white", svg.string(), "-o",
                     png.string()}) != 0) {
        return std::nullopt;
    }
    const auto reference = read_png(png);
    const metafile::Point origin = metafile::picture_origin(header);
    MiniPdfSink sink;
    const double width = bw * zoom, height = bh * zoom;
    // The offset is the distance from the top left corner of the bounds to the picture's origin,
    // scaled: an origin at 10 with a left bound of 4 and zoom 2 gives 12. It lines the page up
    // with the bounds that the reference shows.
    pdf::emf::play_metafile_bytes(*bytes, sink,
                                  {(origin.x - header.bounds.left) * zoom,
                                   (origin.y - header.bounds.top) * zoom, zoom, zoom, height});
    sink.write(work / "mine.pdf", width, height);
    // At 72 dpi one PDF point becomes one pixel, so the page comes out at the zoomed size of the
    // bounds, like the reference.
    const auto mine = render_pdf(work / "mine.pdf", 72);
    if (!reference || !mine) {
        return std::nullopt;
    }
    return similarity(*mine, *reference);
}

TEST(SharedMetafiles, RenderingAgreesWithAnIndependentRenderer) {
    const auto files = metafiles_under(testdata / "emf");
    if (files.empty()) {
        GTEST_SKIP() << "shared test data not found at " << testdata;
    }
    // All the tools are looked for before any file is rendered; a single one that is absent skips
    // the whole test.
    for (const char* program : {"emf2svg-conv", "rsvg-convert", "pdftoppm"}) {
        if (!program_available(program)) {
            GTEST_SKIP() << program << " not found";
        }
    }
    // One folder serves the whole loop, and each file overwrites the pictures of the one before.
    testing_support::TempDir work;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // Their playback is expected to stop short of completion, so there is no full picture to
        // compare.
        if (emf_plus_only.count(name)) {
            continue;
        }
        SCOPED_TRACE(file.string());
        const Bar bar = required_similarity(name);
        const auto score = bar.least ? compare_with_reference(file, work.path()) : std::nullopt;
        std::cout << "similarity " << name << " ";
        if (!score) {
            std::cout << "not compared " << bar.reason << "\n";
            continue;
        }
        // Printed for passing files too, so that a bar can be set from the scores actually
        // reached.
        std::cout << *score << (*bar.reason ? " (the other renderer: " : "") << bar.reason
                  << (*bar.reason ? ")" : "") << "\n";
        EXPECT_GE(*score, *bar.least);
    }
}

} // namespace
} // namespace emf_testing
