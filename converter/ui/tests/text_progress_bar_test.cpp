/*
 * Tests the progress bar's arithmetic, its painting and the old values its setters return. A table
 * feeds ranges, positions and texts to a 200-pixel bar and compares the printed text and the
 * split. The paint tests render the widget into an image and count or probe pixels of exact
 * colours, so they set their own bar and background colours first.
 */
#include "converter/ui/text_progress_bar.hpp"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The filled width is the computed one, not clamped to the bar, so it may be negative or exceed
// 200; only painting clamps it.
struct BarCase {
    const char* name;
    int lower;
    int upper;
    int position;
    const char* window_text;
    const char* shown;
    int filled; // of a 200-pixel bar
};

// Text and width come from the same integer division, scaled to 100 and to 200. For 996 of 1000
// that is 99.6, cut to 99, and 199.2, cut to 199. For 75 in 50 to 150 it is 25 * 200 / 100 = 50
// pixels. The range 10 to 10 yields 0 before any division.
const BarCase bar_cases[] = {
    {"Empty", 0, 100, 0, "", "0%", 0},
    {"Full", 0, 100, 100, "", "100%", 200},
    {"AlmostFullIsTruncated", 0, 1000, 996, "", "99%", 199},
    {"ExactPercentIsNotRoundedDown", 0, 100, 29, "", "29%", 58},
    {"ShiftedRange", 50, 150, 75, "", "25%", 50},
    {"BelowRangeDrawsEmpty", 0, 100, -10, "", "-10%", -20},
    {"AboveRangeDrawsOverFull", 0, 100, 150, "", "150%", 300},
    {"WindowTextReplacesPercentage", 0, 100, 40, "Writing book.pdf", "Writing book.pdf", 80},
    {"EmptyRange", 10, 10, 5, "", "0%", 0},
};

class TextProgressBarCases : public testing::TestWithParam<BarCase> {};

TEST_P(TextProgressBarCases, ShowsTextAndSplit) {
    const BarCase& c = GetParam();
    ui::TextProgressBar bar;
    bar.resize(200, 20);
    bar.set_range(c.lower, c.upper);
    bar.set_position(c.position);
    bar.set_text(QString::fromUtf8(c.window_text));
    EXPECT_EQ(bar.shown_text().toStdString(), c.shown);
    EXPECT_EQ(bar.filled_width(), c.filled);
}

INSTANTIATE_TEST_SUITE_P(Positions, TextProgressBarCases, testing::ValuesIn(bar_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels of `colour` inside the frame, in columns [from, to).
int count_colour(const QImage& image, QRgb colour, int from, int to) {
    int n = 0;
    // The one-pixel frame is skipped on all four sides: for a 200-pixel image, columns 0 to 200
    // become 1 to 198. The masks leave out the alpha byte.
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = std::max(from, 1); x < std::min(to, image.width() - 1); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

class TextProgressBarPaint : public testing::Test {
protected:
    void SetUp() override {
        bar.resize(200, 24);
        bar.set_bar_colour(QColor(0, 0, 255));
        bar.set_background_colour(QColor(255, 255, 255));
    }
    // grab() renders the widget without showing it. RGB32 pixels read back with full alpha, so
    // they compare equal to qRgb values.
    QImage picture() { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    ui::TextProgressBar bar;
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb white = qRgb(255, 255, 255);
};

TEST_F(TextProgressBarPaint, EmptyAndFullBars) {
    // The percentage would put blue glyphs on the empty bar and white ones on the full bar, and
    // the zero counts would fail.
    bar.show_text(false);
    bar.set_position(0);
    QImage image = picture();
    EXPECT_EQ(count_colour(image, blue, 0, 200), 0);
    EXPECT_EQ(image.pixel(100, 12), white);

    bar.set_position(100);
    image = picture();
    EXPECT_EQ(count_colour(image, white, 0, 200), 0);
    EXPECT_EQ(image.pixel(100, 12), blue);
}

TEST_F(TextProgressBarPaint, TextReadsInverseOverTheFilledPart) {
    // A text that straddles the split: white glyph pixels over the blue half, blue glyph
    // pixels over the white half.
    bar.set_text(QStringLiteral("MMMMMMMMMMMM"));
    // Position 50 of 100 splits the 200 pixels at column 100: columns 0 to 99 are filled, 100 to
    // 199 are not.
    bar.set_position(50);
    const QImage image = picture();
    EXPECT_GT(count_colour(image, white, 0, 100), 0);
    EXPECT_GT(count_colour(image, blue, 100, 200), 0);

    // The same counts drop to zero without the text, which shows that the pixels found above were
    // glyphs.
    bar.show_text(false);
    const QImage plain = picture();
    EXPECT_EQ(count_colour(plain, white, 0, 100), 0);
    EXPECT_EQ(count_colour(plain, blue, 100, 200), 0);
}

TEST_F(TextProgressBarPaint, TextColourOfItsOwnOnBothSides) {
    bar.set_text_colour(QColor(255, 0, 0));
    bar.set_text(QStringLiteral("MMMMMMMMMMMM"));
    bar.set_position(50);
    const QImage image = picture();
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_GT(count_colour(image, red, 0, 100), 0);
    EXPECT_GT(count_colour(image, red, 100, 200), 0);
}

TEST_F(TextProgressBarPaint, OneNarrowFrame) {
    bar.show_text(false);
    bar.set_position(0);
    const QImage image = picture();
    const QPalette palette = bar.palette();
    // The probes sit mid-edge because the light lines are drawn last and overwrite the dark ones
    // where they meet in the corners.
    EXPECT_EQ(image.pixel(0, 12), palette.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(100, 0), palette.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(199, 12), palette.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(100, 23), palette.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(1, 1), white);
}

TEST(TextProgressBar, OperationsReturnTheOldValues) {
    ui::TextProgressBar bar;
    EXPECT_EQ(bar.set_position(10), 0);
    EXPECT_EQ(bar.offset_position(5), 10);
    // The step starts at 1. From here step_it moves 15 to 25 and returns 15.
    EXPECT_EQ(bar.set_step(10), 1);
    EXPECT_EQ(bar.step_it(), 15);
    EXPECT_EQ(bar.position(), 25);
    EXPECT_EQ(bar.set_bar_colour(QColor(Qt::red)), std::nullopt);
    EXPECT_EQ(bar.set_bar_colour(std::nullopt), QColor(Qt::red));
}

} // namespace
