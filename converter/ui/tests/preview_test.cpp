/*
 * Checks the picture preview from its layout up to the whole window. PictureView is tested for
 * where it places and scrolls a picture, and probe_picture for the facts it reads from a file.
 * PreviewPane loads in the background and announces the result through picture_ready, so its tests
 * request a picture, let the event loop run until the signal comes, and then look at the view.
 * PainterCanvas is tested on an image of its own. The last test selects files in the real window
 * and compares the status panes with the preview.
 */
#include "converter/ui/main_frame.hpp"
#include "converter/ui/painter_canvas.hpp"
#include "converter/ui/picture_loader.hpp"
#include "converter/ui/picture_view.hpp"
#include "converter/ui/preview_pane.hpp"
#include "temp_dir.hpp"
#include "window_fixture.hpp"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <filesystem>

namespace {

// The picture's full size, the size of the view, and the rectangle within the view that the
// picture must fill.
struct LayoutCase {
    const char* name;
    QSize picture;
    QSize view;
    QRect expected;
};

// The scale is the smaller of the two side ratios but never above 1, and halves are dropped when
// centring. For 3000 x 2000 in 300 x 150 the ratios are 0.1 and 0.075; 0.075 gives 225 x 150, and
// (300 - 225) / 2 = 37.5 becomes 37. In the wide case (200 - 75) / 2 = 62.5 becomes 62.
const LayoutCase fit_cases[] = {
    {"LargeIsScaledDownAndCentred", {3000, 2000}, {300, 150}, {37, 0, 225, 150}},
    {"SmallIsKeptAndCentred", {100, 50}, {300, 150}, {100, 50, 100, 50}},
    {"TallIsScaledByItsHeight", {1000, 4000}, {300, 200}, {125, 0, 50, 200}},
    {"WideIsScaledByItsWidth", {4000, 1000}, {300, 200}, {0, 62, 300, 75}},
    {"ExactFitStays", {300, 150}, {300, 150}, {0, 0, 300, 150}},
};

class PictureViewFit : public testing::TestWithParam<LayoutCase> {};

TEST_P(PictureViewFit, PlacesThePicture) {
    const LayoutCase& c = GetParam();
    ui::PictureView view;
    view.resize(c.view);
    // The pixels are fewer than the declared size: 3000 x 2000 comes with only 300 x 300 of them.
    // The layout must follow the size passed to set_picture and not that of the image.
    QImage pixels(c.picture.boundedTo(QSize(300, 300)), QImage::Format_RGB32);
    pixels.fill(Qt::red);
    view.set_picture(pixels, c.picture);
    EXPECT_EQ(view.destination(), c.expected);
    EXPECT_FALSE(view.horizontal_bar().isVisible());
    EXPECT_FALSE(view.vertical_bar().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureViewFit, testing::ValuesIn(fit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureView, DrawsTheScaledPictureCentred) {
    ui::PictureView view;
    view.resize(300, 150);
    QImage pixels(300, 200, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    view.set_picture(pixels, {3000, 2000});
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(150, 75), QColor(Qt::red));
    // The picture covers columns 37 to 261, so 38 lies just inside its left edge, while 20 and 280
    // below lie outside on either side.
    EXPECT_EQ(shot.pixelColor(38, 75), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(20, 75), QColor(Qt::red)); // the background beside it
    EXPECT_NE(shot.pixelColor(280, 75), QColor(Qt::red));
}

TEST(PictureView, ZoomScrollsInStepsOfFiveAndFifty) {
    ui::PictureView view;
    view.resize(300, 150);
    // A child widget counts as visible only while its parent is shown, so the checks of the scroll
    // bars below need this.
    view.show();
    QImage pixels(300, 200, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    view.set_picture(pixels, {3000, 2000});
    // At 1.0 one picture pixel takes one view pixel, so the full 3000 x 2000 exceeds the view both
    // ways and both bars appear.
    view.zoom_to(1.0);
    QScrollBar& across = view.horizontal_bar();
    QScrollBar& down = view.vertical_bar();
    ASSERT_TRUE(across.isVisible());
    ASSERT_TRUE(down.isVisible());
    EXPECT_EQ(view.destination(), QRect(0, 0, 3000, 2000));
    across.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(across.value(), 5);
    // A page is 50, added to the single step of 5 already made.
    across.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(across.value(), 55);
    down.triggerAction(QAbstractSlider::SliderPageStepAdd);
    down.triggerAction(QAbstractSlider::SliderPageStepSub);
    // The two page steps cancel out, so this step starts from 0 and must stop there instead of
    // going to -5.
    down.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(down.value(), 0);
    across.triggerAction(QAbstractSlider::SliderToMaximum);
    // The vertical bar takes its own width from the 300 columns, so the furthest position is the
    // picture's width less what remains visible.
    EXPECT_EQ(across.value(), 3000 - (300 - down.width()));

    view.zoom_to(0.01); // 30 x 20: fits again, no bars, centred
    EXPECT_FALSE(across.isVisible());
    EXPECT_EQ(view.destination(), QRect(135, 65, 30, 20));
    // Fitting must replace the explicit zoom, which brings back the rectangle the 3000 x 2000
    // picture had at first.
    view.fit();
    EXPECT_EQ(view.destination(), QRect(37, 0, 225, 150));
}

// Writes a TIFF of the given number of equal pages, each 320 x 20 pixels with one bit per pixel. A
// failed assertion ends only this function, not the test that called it.
void write_tiff(const std::filesystem::path& path, int pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // 320 pixels at 8 to the byte make 40 bytes a row; 0xF0 gives stripes of four set and four
    // clear pixels.
    std::vector<std::uint8_t> row(40, 0xF0);
    for (int page = 0; page < pages; ++page) {
        // The tags are set anew for every page, since writing a directory starts the next one
        // without them.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 320);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 20);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // All 20 rows go into a single strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 20);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        for (int y = 0; y < 20; ++y)
            TIFFWriteScanline(tiff, row.data(), y, 0);
        // Closes the current page; this call is what makes the file hold several pages.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// How to make a file, and what must be found in it. An empty expected value means that the probe
// has to give no facts at all.
struct FactsCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::optional<ui::PictureFacts> expected;
};

class PictureFactsCases : public testing::TestWithParam<FactsCase> {};

TEST_P(PictureFactsCases, FromTheHeader) {
    testing_support::TempDir dir;
    // The name has no extension, so the format can be told only from the content.
    const auto file = dir / "picture";
    GetParam().make(file);
    const auto facts = ui::probe_picture(file.string());
    // Must stop the test on a mismatch, because the block below reads the expected value without
    // checking that there is one.
    ASSERT_EQ(facts.has_value(), GetParam().expected.has_value());
    if (facts) {
        EXPECT_EQ(facts->width, GetParam().expected->width);
        EXPECT_EQ(facts->height, GetParam().expected->height);
        EXPECT_EQ(facts->bits_per_pixel, GetParam().expected->bits_per_pixel);
        EXPECT_EQ(facts->frames, GetParam().expected->frames);
    }
}

const FactsCase facts_cases[] = {
    {"FourPageTiff", [](const auto& f) { write_tiff(f, 4); }, ui::PictureFacts{320, 20, 1, 4}},
    {"Jpeg",
     [](const auto& f) {
         // The image has 32 bits per pixel in memory, but a colour JPEG stores three components of
         // 8 bits, hence the 24 expected.
         QImage image(64, 48, QImage::Format_RGB32);
         image.fill(Qt::green);
         image.save(QString::fromStdString(f.string()), "JPEG");
     },
     ui::PictureFacts{64, 48, 24, 1}},
    {"Garbage", [](const auto& f) { testing_support::write_text(f, "no picture at all"); },
     std::nullopt},
    {"Missing", [](const auto&) {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Files, PictureFactsCases, testing::ValuesIn(facts_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Waits for the pane's next picture; false when none came within ten seconds.
bool wait_for_picture(ui::PreviewPane& pane, QSignalSpy& spy) {
    // The wait counts only signals that come after it has begun. Call it right after the request,
    // with no event loop run in between, or a picture that has already arrived is missed.
    if (!spy.wait(10000))
        return false;
    return !pane.loading();
}

// A shown pane of 300 x 150 with a folder for its files. The notice is set beforehand so that
// tests can tell it is displayed again when no picture is available.
class PreviewPaneTest : public testing::Test {
protected:
    void SetUp() override {
        pane.resize(300, 150);
        pane.set_notice(QStringLiteral("Preview is not available. Please, select picture"));
        pane.show();
    }
    std::string save(const QImage& image, const char* name, const char* format) {
        const auto path = (dir / name).string();
        image.save(QString::fromStdString(path), format);
        return path;
    }
    testing_support::TempDir dir;
    ui::PreviewPane pane;
    // Declared after the pane because it connects to it; members are destroyed in reverse order,
    // so the spy goes first.
    QSignalSpy ready{&pane, &ui::PreviewPane::picture_ready};
};

TEST_F(PreviewPaneTest, PhotoArrivesScaledToThePane) {
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    pane.show_picture(save(photo, "photo.jpg", "JPEG"));
    // The request returns before the picture is there; the result is delivered only once the event
    // loop runs.
    EXPECT_TRUE(pane.loading());
    ASSERT_TRUE(wait_for_picture(pane, ready));
    // The signal's first argument tells whether a picture could be loaded. Taking the entry out
    // also empties the spy.
    EXPECT_TRUE(ready.takeFirst().at(0).toBool());
    // The view keeps the size of the original, although the picture is drawn at 225 x 150.
    EXPECT_EQ(pane.view().full_size(), QSize(3000, 2000));
    EXPECT_EQ(pane.view().destination(), QRect(37, 0, 225, 150));
}

TEST_F(PreviewPaneTest, BrokenFileShowsTheNotice) {
    // The text starts with the eight-byte PNG signature, so the file looks like a PNG and fails
    // only at what follows.
    testing_support::write_text(dir / "broken.png", "\x89PNG\r\n\x1a\n broken");
    pane.show_picture((dir / "broken.png").string());
    ASSERT_TRUE(wait_for_picture(pane, ready));
    EXPECT_FALSE(ready.takeFirst().at(0).toBool());
    EXPECT_FALSE(pane.view().has_picture());
    EXPECT_EQ(pane.view().notice(),
              QStringLiteral("Preview is not available. Please, select picture"));
}

TEST_F(PreviewPaneTest, HugeDeclaredPictureLeavesThePaneResponsive) {
    // A PNG whose header claims 30,000 x 30,000 pixels and whose data stops short.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::black);
    const std::string path = save(small, "huge.png", "PNG");
    std::string bytes = testing_support::read_text(path);
    const unsigned char size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    // Width and height stand at offset 16, after the 8-byte signature, the chunk's 4-byte length
    // and its 4-byte type. Both are big-endian: 0x7530 is 30,000.
    bytes.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset 12.
    // Without a new one the header would be refused for its checksum, and the size would never
    // matter.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    const unsigned char crc_bytes[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    // The checksum follows directly, at 12 + 17 = 29, with the highest byte first.
    bytes.replace(29, 4, reinterpret_cast<const char*>(crc_bytes), 4);
    testing_support::write_text(path, bytes);
    pane.show_picture(path);
    ASSERT_TRUE(wait_for_picture(pane, ready));
    EXPECT_FALSE(pane.view().has_picture());
}

TEST_F(PreviewPaneTest, OnlyTheLatestRequestIsShown) {
    // The first picture is much larger than the second, so its loading may well end later.
    QImage first(2000, 2000, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(100, 50, QImage::Format_RGB32);
    second.fill(Qt::blue);
    const std::string a = save(first, "first.png", "PNG");
    const std::string b = save(second, "second.png", "PNG");
    pane.show_picture(a);
    // Asked for before any event is handled, so the first request has had no chance to be
    // delivered.
    pane.show_picture(b);
    ASSERT_TRUE(wait_for_picture(pane, ready));
    QTest::qWait(50); // a stale result for the first would arrive too, and be dropped
    EXPECT_EQ(pane.view().full_size(), QSize(100, 50));
    EXPECT_EQ(pane.view().destination(), QRect(100, 50, 100, 50));

    pane.show_picture(a);
    // Clearing must also call off a request still under way; the wait that follows gives a late
    // result time to turn up.
    pane.clear();
    QTest::qWait(300);
    EXPECT_FALSE(pane.view().has_picture());
}

TEST_F(PreviewPaneTest, MessagesShowAndClear) {
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string path = save(picture, "p.png", "PNG");
    // The path travels as a pointer to a string on the heap. The test keeps no copy of the
    // pointer, so the string passes to the receiver along with the message.
    platform::post_message(pane.handle(), ui::PreviewPane::um_preview_show, 0,
                           reinterpret_cast<std::intptr_t>(new std::string(path)));
    ASSERT_TRUE(wait_for_picture(pane, ready));
    EXPECT_TRUE(pane.view().has_picture());
    platform::post_message(pane.handle(), ui::PreviewPane::um_preview_clear);
    // The message is posted and not handled at once, so the event loop has to run before the view
    // is checked.
    QTest::qWait(20);
    EXPECT_FALSE(pane.view().has_picture());
}

TEST_F(PreviewPaneTest, MetafileIsDrawn) {
    const std::filesystem::path sample =
        std::filesystem::path(FOLIONIC_SOURCE_DIR) / "samples" / "drawing.emf";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "samples/drawing.emf is missing (scripts/make-samples.sh makes it)";
    pane.show_picture(sample.string());
    ASSERT_TRUE(wait_for_picture(pane, ready));
    ASSERT_TRUE(ready.takeFirst().at(0).toBool());
    // Something other than white paper inside the picture.
    const QImage shot = pane.view().grab().toImage();
    const QRect where = pane.view().destination();
    int drawn = 0;
    // Looks at every second pixel in both directions, about a quarter of the picture; more than 20
    // of them must differ from white.
    for (int y = where.top(); y <= where.bottom(); y += 2)
        for (int x = where.left(); x <= where.right(); x += 2)
            drawn += shot.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(drawn, 20);
}

// Glyph numbers are drawn in the face they belong to; where this system lacks that face, as
// replacements.
TEST(PainterCanvas, DrawsGlyphNumbersInTheirFace) {
    const QRawFont dejavu = QRawFont::fromFont(QFont("DejaVu Sans"));
    // Qt may quietly supply another family for a missing one, so the name is compared as well.
    if (!dejavu.isValid() || dejavu.familyName() != "DejaVu Sans")
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const QList<quint32> omega = dejavu.glyphIndexesForString(QString::fromUtf8("Ω"));
    ASSERT_EQ(omega.size(), 1);
    auto draw = [](const metafile::TextRun& run) {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        ui::PainterCanvas canvas(painter, metafile::Matrix{1, 0, 0, 1, 0, 0});
        canvas.draw_text(run);
        // Painting ends before the image is handed back, so no painter is still active on it.
        painter.end();
        return image;
    };
    metafile::TextRun run;
    run.font.face = u"DejaVu Sans";
    run.glyph_space = {40, 0, 0, -40, 0, 0}; // 40 pixels to the em, y up
    // With glyph_indices set, the text holds glyph numbers of the face and not characters.
    run.text = {static_cast<char32_t>(omega.front())};
    run.glyph_indices = true;
    // The baseline at row 50 leaves more than the 40 pixels of an em above it, so the letter fits
    // into the image.
    run.origins = {{10, 50}};
    metafile::TextRun character = run;
    character.glyph_indices = false;
    character.text = U"Ω";
    // The same glyph number in a face that does not exist must not select that glyph from whatever
    // font is used instead.
    metafile::TextRun lacking = run;
    lacking.font.face = u"No Such Face Anywhere";
    const QImage glyph = draw(run);
    EXPECT_EQ(glyph, draw(character));
    EXPECT_NE(glyph, draw(lacking));
    // Counts dark pixels, because two blank images would also pass the comparison for equality.
    int ink = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            ink += qGray(glyph.pixel(x, y)) < 128;
    EXPECT_GT(ink, 30);
}

} // namespace

namespace {

using ui_testing::WindowTest;

// Uses the complete window, where a selection in the list drives both the status panes and the
// preview.
class PreviewInTheWindow : public WindowTest {};

TEST_F(PreviewInTheWindow, SelectionShowsPagesAndThePicture) {
    ui::MainFrame& window = open_window();
    window.resize(700, 500);
    show_active();
    const std::filesystem::path tiff = files_folder() / "four.tif";
    write_tiff(tiff, 4);
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const std::string jpeg = (files_folder() / "one.jpg").string();
    photo.save(QString::fromStdString(jpeg), "JPEG");
    const std::string broken = file("broken.png", "\x89PNG\r\n\x1a\n no more");
    // The selections below refer to this order: 0 is the TIFF, 1 the JPEG and 2 the broken file.
    add({tiff.string(), jpeg, broken});

    ui::PreviewPane* pane = form().preview_pane();
    ASSERT_NE(pane, nullptr);
    QSignalSpy ready(pane, &ui::PreviewPane::picture_ready);
    // The picture may already have come while the test let the events run.
    const auto arrived = [&ready] {
        // Checks for signals already recorded first, since waiting would notice only new ones.
        const bool came = !ready.isEmpty() || ready.wait(10000);
        // Emptied after each use, so that the next selection cannot be satisfied by the signal of
        // an earlier one.
        ready.clear();
        return came;
    };
    select({0});
    settle();
    EXPECT_EQ(window.status_pane(1)->text(), "W: 320");
    EXPECT_EQ(window.status_pane(2)->text(), "H: 20");
    EXPECT_EQ(window.status_pane(3)->text(), "BPP: 1");
    EXPECT_EQ(window.status_pane(4)->text(), "Pages: 4");
    ASSERT_TRUE(arrived());
    EXPECT_TRUE(pane->view().has_picture());

    select({1});
    settle();
    EXPECT_EQ(window.status_pane(4)->text(), "Pages: 1");
    ASSERT_TRUE(arrived());
    EXPECT_EQ(pane->view().full_size(), QSize(300, 200));

    // A file the image kit cannot read leaves the panes as they were.
    select({2});
    settle();
    EXPECT_EQ(window.status_pane(1)->text(), "W: 300");
    // The signal comes for a failed load too, which lets the test wait for the failure instead of
    // guessing a delay.
    ASSERT_TRUE(arrived());
    EXPECT_FALSE(pane->view().has_picture());

    // Nothing selected: the pane is emptied and shows its notice.
    select({});
    // No picture is requested for an empty selection, so settling is enough and no signal is
    // awaited.
    settle();
    EXPECT_FALSE(pane->view().has_picture());
    EXPECT_EQ(pane->view().notice(), "Preview is not available. Please, select picture");
}

} // namespace
