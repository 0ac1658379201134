/*
 * Checks how a window's placement and options are kept between runs. The first tests work on plain
 * values: text is parsed into ten numbers, formatted back, and its last four numbers become a
 * rectangle the screen can use. The others share the fixture's store, which is read when a window
 * opens and written when it closes, so a value must be planted before open_window and a written
 * one looked up after close_window. The damaged cases plant unfit values and expect an ordinary
 * window all the same.
 */
#include "converter/ui/commands.hpp"
#include "converter/ui/preferences.hpp"
#include "window_fixture.hpp"

#include <QRadioButton>
#include <QScreen>

namespace {

using ui::Preferences;
using ui::WindowPlacement;
using ui_testing::WindowTest;

// One text and the ten numbers it must give. The name becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores.
struct ParseCase {
    const char* name;
    const char* text;
    WindowPlacement want;
};

class PlacementParse : public testing::TestWithParam<ParseCase> {};

// Parsing reports no failure: places the text does not supply come out as 0, so an empty text and
// garbage both give ten zeros.
TEST_P(PlacementParse, ReadsTenNumbers) {
    EXPECT_EQ(ui::parse_placement(GetParam().text), GetParam().want);
}

// Spaces, commas and brackets only separate the numbers. A dash without digits still uses up a
// place, so "- 5" gives 0 and then 5. Digits count modulo 2^32: ten to the 80th power is a
// multiple of 2^32, so eighty nines, one less than that, give -1.
const ParseCase parse_cases[] = {
    {"Written", "0 1 (-1,-1) (-4,-4) (120,80,820,620)", {0, 1, -1, -1, -4, -4, 120, 80, 820, 620}},
    {"FlagsTen", "10 1 (0,0) (0,0) (5,5,400,300)", {10, 1, 0, 0, 0, 0, 5, 5, 400, 300}},
    {"Empty", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Garbage", "garbage", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // A letter stops the skipping: every later number reads as 0.
    {"LetterInside", "1 2 x 3", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"OnlySpacesAndCommas", "1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"DashWithoutDigits", "- 5", {0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
    // 2^32 + 7 wraps to 7 as a 32-bit value; nothing overflows.
    {"Wraps", "4294967303 -4294967303", {7, -7, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"EightyDigits",
     "99999999999999999999999999999999999999999999999999999999999999999999999999999999",
     {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Texts, PlacementParse, testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Placement, FormatRoundTripsAndFitsTheLimit) {
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int.
    const WindowPlacement extreme{
        -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
        -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1};
    const std::string text = ui::format_placement(extreme);
    EXPECT_EQ(ui::parse_placement(text), extreme);
    EXPECT_EQ(ui::format_placement({0, 1, -1, -1, -4, -4, 120, 80, 820, 620}),
              "0 1 (-1,-1) (-4,-4) (120,80,820,620)");
    // Even the longest text would not fit into the limit, so reading refuses it whole: what is
    // written by a window always fits.
    EXPECT_LT(ui::format_placement({0, 1, -1, -1, -1, -1, -32000, -32000, 32000, 32000}).size() + 1,
              Preferences::placement_limit);
}

TEST(Placement, RectangleMustBeUsable) {
    const QRect screen(0, 0, 1024, 768);
    // The last four numbers are left, top, right and bottom: 400 - 5 gives the width 395, and 300
    // - 5 the height 295.
    EXPECT_EQ(ui::usable_rectangle({0, 1, 0, 0, 0, 0, 5, 5, 400, 300}, screen),
              QRect(5, 5, 395, 295));
    // Entirely off the screen, empty or negative: ignored.
    EXPECT_FALSE(ui::usable_rectangle({0, 1, 0, 0, 0, 0, 2000, 100, 2600, 500}, screen));
    EXPECT_FALSE(ui::usable_rectangle({0, 1, 0, 0, 0, 0, -900, 5, -100, 300}, screen));
    // Right equals left here, so the width is 0; in the next check right and bottom both lie
    // before left and top.
    EXPECT_FALSE(ui::usable_rectangle({0, 1, 0, 0, 0, 0, 100, 100, 100, 300}, screen));
    EXPECT_FALSE(ui::usable_rectangle({0, 1, 0, 0, 0, 0, 400, 300, 5, 5}, screen));
    // Partly on the screen is enough; a rectangle larger than the screen shrinks to it.
    EXPECT_EQ(ui::usable_rectangle({0, 1, 0, 0, 0, 0, -100, -100, 50, 50}, screen),
              QRect(-100, -100, 150, 150));
    EXPECT_EQ(ui::usable_rectangle({0, 1, 0, 0, 0, 0, 0, 0, 2147483647, 2147483647}, screen),
              QRect(0, 0, 1024, 768));
}

class Preferences_ : public WindowTest {};

// Opening creates both keys. The values are looked up after the close, which stores even untouched
// defaults: the clearing option off and mode 0.
TEST_F(Preferences_, FirstRunCreatesTheKeysAndStoresEverythingAtExit) {
    open_window();
    EXPECT_TRUE(store().key_exists(Preferences::product_key));
    EXPECT_TRUE(store().key_exists(Preferences::options_key));
    EXPECT_FALSE(frame().preferences().clear_list());
    EXPECT_EQ(form().mode(), 0);
    close_window();
    EXPECT_TRUE(store().get_string(Preferences::product_key, Preferences::placement_value));
    EXPECT_EQ(store().get_dword(Preferences::product_key, Preferences::clear_list_value), 0u);
    EXPECT_EQ(store().get_dword(Preferences::options_key, Preferences::mode_value), 0u);
}

TEST_F(Preferences_, PlacementOptionAndModeSurviveARestart) {
    open_window();
    // The text holds edges, not a size: 40 + 500 gives 540 and 50 + 400 gives 450 in the string
    // expected below.
    frame().setGeometry(40, 50, 500, 400);
    frame().dispatch_command(ui::command::menu_clear_after);
    // Mode 2 is picked with two files in the list, because with a single file the mode falls back
    // to 0, as the end of this test shows.
    add({"/a/1.png", "/b/2.png"});
    form().radio(2)->click();
    frame().idle_pass();
    close_window();
    EXPECT_EQ(store().get_string(Preferences::product_key, Preferences::placement_value),
              "0 1 (-1,-1) (-1,-1) (40,50,540,450)");

    open_window();
    EXPECT_EQ(frame().geometry(), QRect(40, 50, 500, 400));
    EXPECT_TRUE(frame().preferences().clear_list());
    EXPECT_EQ(form().mode(), 2);
    // The restored mode gives way at the next idle pass when the list rules it out.
    add({"/a/1.png"});
    EXPECT_EQ(form().mode(), 0);
}

TEST_F(Preferences_, StoredPlacementText) {
    store().set_string(Preferences::product_key, Preferences::placement_value,
                       "10 1 (0,0) (0,0) (5,5,400,300)");
    open_window();
    EXPECT_EQ(frame().geometry(), QRect(5, 5, 395, 295));
    // The window is still open, so this reads the planted text, whose first number is kept as it
    // stands.
    EXPECT_EQ(frame().preferences().read_placement()->flags, 10);
}

TEST_F(Preferences_, OffScreenPlacementIsIgnored) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Measured from the actual screen, so the rectangle starts 100 pixels past its right edge
    // whatever its width.
    const int left = screen.width() + 100;
    store().set_string(Preferences::product_key, Preferences::placement_value,
                       "0 1 (-1,-1) (-1,-1) (" + std::to_string(left) + ",10," +
                           std::to_string(left + 300) + ",200)");
    open_window();
    EXPECT_LT(frame().geometry().left(), screen.width());
}

// A maximised window must leave the stored placement alone at close; otherwise the next run would
// take the maximised size for the normal one.
TEST_F(Preferences_, ClosingMaximisedKeepsTheEarlierPlacement) {
    const std::string earlier = "0 1 (-1,-1) (-1,-1) (30,30,430,330)";
    store().set_string(Preferences::product_key, Preferences::placement_value, earlier);
    open_window();
    frame().showMaximized();
    // Lets a pending change of window state be delivered before it is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame().isMaximized());
    close_window();
    EXPECT_EQ(store().get_string(Preferences::product_key, Preferences::placement_value), earlier);
}

// One way to spoil the store. The function runs before the window opens, so the window meets the
// bad value while starting.
struct DamagedCase {
    const char* name;
    std::function<void(platform::RegistryStore&)> damage;
};

class DamagedStore : public WindowTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStore, OpensANormalWindow) {
    // The damage is done through a copy, which has to refer to the same stored values as store()
    // for the window to see it.
    platform::RegistryStore damaged = store();
    GetParam().damage(damaged);
    open_window();
    const QRect rect = frame().geometry();
    EXPECT_GT(rect.width(), 0);
    EXPECT_GT(rect.height(), 0);
    EXPECT_GE(form().mode(), 0);
    EXPECT_LE(form().mode(), 2);
    frame().idle_pass();
    int checked = 0;
    for (int mode = 0; mode < 3; ++mode)
        checked += form().radio(mode)->isChecked() ? 1 : 0;
    // The buttons must agree with the mode: a bad mode may leave neither no button checked nor two
    // of them.
    EXPECT_EQ(checked, 1);
    close_window();
    // The next run reads sound values back.
    open_window();
    EXPECT_GT(frame().geometry().width(), 0);
}

const DamagedCase damaged_cases[] = {
    {"GarbagePlacement",
     [](platform::RegistryStore& s) {
         s.set_string(Preferences::product_key, Preferences::placement_value, "garbage");
     }},
    {"EightyDigits",
     [](platform::RegistryStore& s) {
         // Read as numbers this would give -1 and nine zeros, which is an empty rectangle.
         s.set_string(Preferences::product_key, Preferences::placement_value, std::string(80, '9'));
     }},
    {"NegativeSizes",
     [](platform::RegistryStore& s) {
         // Right 5 lies before left 400 and bottom 5 before top 300, so both sizes would be
         // negative.
         s.set_string(Preferences::product_key, Preferences::placement_value,
                      "0 1 (-1,-1) (-1,-1) (400,300,5,5)");
     }},
    {"HugeRectangle",
     [](platform::RegistryStore& s) {
         s.set_string(Preferences::product_key, Preferences::placement_value,
                      "0 1 (-1,-1) (-1,-1) (0,0,2147483647,2147483647)");
     }},
    {"PlacementAsNumber",
     [](platform::RegistryStore& s) {
         // A number is stored where text is expected, so here the kind of value is wrong and not
         // its content.
         s.set_dword(Preferences::product_key, Preferences::placement_value, 7);
     }},
    {"ModeSeven",
     [](platform::RegistryStore& s) {
         // The mode has to lie between 0 and 2, one for each radio button.
         s.set_dword(Preferences::options_key, Preferences::mode_value, 7);
     }},
    {"ModeAsText",
     [](platform::RegistryStore& s) {
         s.set_string(Preferences::options_key, Preferences::mode_value, "2");
     }},
    {"ClearListAsText",
     [](platform::RegistryStore& s) {
         s.set_string(Preferences::product_key, Preferences::clear_list_value, "1");
     }},
};
INSTANTIATE_TEST_SUITE_P(Values, DamagedStore, testing::ValuesIn(damaged_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preferences_, ModeSevenReadsAsZero) {
    store().set_dword(Preferences::options_key, Preferences::mode_value, 7);
    // The object is made once, before the second write, yet must report 1 afterwards: read_mode
    // has to look into the store at each call and not keep an earlier answer.
    Preferences preferences(store());
    EXPECT_EQ(preferences.read_mode(), 0);
    store().set_dword(Preferences::options_key, Preferences::mode_value, 1);
    EXPECT_EQ(preferences.read_mode(), 1);
}

} // namespace
