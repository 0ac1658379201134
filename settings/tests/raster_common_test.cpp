/*
 * Tests the mapping between colour depths and list positions, then the Raster settings page, then
 * the language list on the Common page. Raster values are written straight into the store file,
 * which allows numbers outside the valid range, and are read back from it after OK. The language
 * tests use a program folder with ".nls" files and a "Lang.ini" that records the choice. In both
 * groups the file on disk, not the widget, decides what was saved.
 */
#include "dialog_fixture.hpp"
#include "settings/digit_edit.hpp"
#include "settings/raster_page.hpp"

#include <QCheckBox>
#include <QSignalSpy>

#include <sstream>

namespace settings_testing {
namespace {

using tallowray::ITallowray;

// --- Colour-mode positions. ---

struct DepthCase {
    int depth;
    int index;
};

// Depths and positions agree both ways for the five listed modes. Everything else falls back to
// true colour: an unknown depth gives position 4, an unknown position gives depth 24.
TEST(ColourMode, DepthsAndPositionsMapBothWays) {
    const DepthCase listed[] = {{1, 0}, {4, 1}, {8, 2}, {9, 3}, {24, 4}};
    for (const DepthCase& c : listed) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(settings::depth_to_index(c.depth), c.index);
        EXPECT_EQ(settings::index_to_depth(c.index), c.depth);
    }
    // 2, 16 and 32 are plausible depths without a list entry and must be treated like nonsense
    // such as -1.
    for (int depth : {0, 2, 16, 32, -1, 100000}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(settings::depth_to_index(depth), 4);
    }
    for (int index : {-1, 5, 100})
        EXPECT_EQ(settings::index_to_depth(index), 24) << index;
}

// --- Raster settings page. ---

class RasterPage : public DialogTest {
protected:
    // Raster parameters as a store file holds them, values out of range included.
    void write_raster(const std::string& keys) {
        auto options = make_options(); // creates the store with its default profile
        // Releases the options object before the file is edited behind its back.
        options.reset();
        platform::IniDocument document;
        // Loading first keeps the other sections, such as the default profile, when the document
        // is saved again.
        document.load(store_file());
        std::string line;
        std::istringstream lines(keys);
        // Empty `keys` yields no lines, so the store keeps its defaults.
        while (std::getline(lines, line)) {
            // Splits at the first '=': "BMP colormode=16" gives the key "BMP colormode" and the
            // value "16". Each line needs a '=', because without one the whole line would become
            // both key and value.
            const auto equals = line.find('=');
            document.set("Raster parameters", line.substr(0, equals), line.substr(equals + 1));
        }
        document.save(store_file());
    }

    settings::DigitEdit* compression_field() const {
        return find<settings::DigitEdit>("jpeg_compression");
    }
};

struct ColourCase {
    const char* name;
    const char* stored_keys;
    const char* want_bmp;
    const char* want_tiff;
    const char* want_png;
    // The written values can differ from the stored ones, because OK saves the mode shown, not the
    // number that was loaded.
    const char* want_bmp_written;
    const char* want_tiff_written;
    const char* want_png_written;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class RasterColours : public RasterPage, public testing::WithParamInterface<ColourCase> {};

// Nothing is changed between opening and OK, so the page must write its modes even without user
// input.
TEST_P(RasterColours, ShowTheStoredModesAndWriteThemAtOk) {
    const ColourCase& c = GetParam();
    write_raster(c.stored_keys);
    open({});
    EXPECT_EQ(tab_titles(), QStringList{"Raster settings"});
    EXPECT_EQ(find<QComboBox>("bmp_colormode")->currentText().toStdString(), c.want_bmp);
    EXPECT_EQ(find<QComboBox>("tiff_colormode")->currentText().toStdString(), c.want_tiff);
    EXPECT_EQ(find<QComboBox>("png_colormode")->currentText().toStdString(), c.want_png);
    press_ok();
    EXPECT_EQ(stored("Raster parameters", "BMP colormode"), c.want_bmp_written);
    EXPECT_EQ(stored("Raster parameters", "TIFF colormode"), c.want_tiff_written);
    EXPECT_EQ(stored("Raster parameters", "PNG colormode"), c.want_png_written);
}

// A stored 16 has no list entry, is shown as position 4 and is therefore written back as 24; the
// PNG depth 0 goes the same way. Depth 9 is the gray variant of 8 bits and must stay distinct from
// it.
const ColourCase colour_cases[] = {
    {"defaults", "", "24 bits - true colors", "24 bits - true colors", "24 bits - true colors",
     "24", "24", "24"},
    {"unlisted_16_becomes_24", "BMP colormode=16\nTIFF colormode=9\nPNG colormode=1",
     "24 bits - true colors", "8 bits - 256 gray gradations", "1 bit - black and white", "24", "9",
     "1"},
    {"four_and_eight", "BMP colormode=4\nTIFF colormode=8\nPNG colormode=0", "4 bits - 16 colors",
     "8 bits - 256 colors", "24 bits - true colors", "4", "8", "24"},
};
INSTANTIATE_TEST_SUITE_P(Modes, RasterColours, testing::ValuesIn(colour_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// TIFF starts at 9, so choosing position 2 shows the change from gray to colour, written as 8.
// Each box is clicked once from its unchecked default and so becomes "Y".
TEST_F(RasterPage, ChosenModesAndBoxesAreWrittenAtOk) {
    write_raster("TIFF colormode=9");
    open({"-r"});
    choose("tiff_colormode", 2);
    choose("bmp_colormode", 0);
    click("tiff_multipage");
    click("jpeg_grayscale");
    press_ok();
    EXPECT_EQ(stored("Raster parameters", "TIFF colormode"), "8");
    EXPECT_EQ(stored("Raster parameters", "BMP colormode"), "1");
    EXPECT_EQ(stored("Raster parameters", "TIFF is multipage"), "Y");
    EXPECT_EQ(stored("Raster parameters", "Jpeg grayscale"), "Y");
}

struct CompressionCase {
    const char* name;
    const char* stored_keys;
    const char* typed; // key script after the field was emptied; null: leave the field alone
    const char* want_field;
    // Counts refused or corrected input; reaching the limit with the arrow key is silent.
    int want_beeps;
    // True when the field handed the focus on by itself after its third digit.
    bool want_focus_on_grayscale;
    const char* want_written;
};

void PrintTo(const CompressionCase& c, std::ostream* out) { *out << c.name; }

class RasterCompression : public RasterPage, public testing::WithParamInterface<CompressionCase> {};

// Covers typing, arrow keys and odd stored values with the same checks: field text, beeps, focus,
// and the number written at OK.
TEST_P(RasterCompression, KeepsTheRatioBetween0And255) {
    const CompressionCase& c = GetParam();
    write_raster(c.stored_keys);
    open({"-r"});
    // Has to be connected before any key is sent, since a spy records only later signals.
    QSignalSpy beeps(compression_field(), &settings::DigitEdit::beeped);
    if (c.typed) {
        compression_field()->setFocus();
        compression_field()->end(false);
        type_script(c.typed);
    }

    EXPECT_EQ(compression_field()->text().toStdString(), c.want_field);
    EXPECT_EQ(beeps.count(), c.want_beeps);
    EXPECT_EQ(QApplication::focusWidget() == find<QWidget>("jpeg_grayscale"),
              c.want_focus_on_grayscale);
    press_ok();
    EXPECT_EQ(stored("Raster parameters", "Jpeg compression"), c.want_written);
}

// Typing 300 exceeds the limit at the third digit, so the field turns to 255, beeps once and moves
// on; 120 fits and moves on silently. From 254 the first Up gives 255 and the second changes
// nothing. An empty field is written as 0, which is also what a stored -5 becomes, because it is
// shown as empty.
const CompressionCase compression_cases[] = {
    {"stored_value_shown", "Jpeg compression=75", nullptr, "75", 0, false, "75"},
    {"typing_300_gives_255", "", "[A][B]300", "255", 1, true, "255"},
    {"typing_120_moves_on", "", "[A][B]120", "120", 0, true, "120"},
    {"letter_refused", "", "[A][B]9x", "9", 1, false, "9"},
    {"empty_field_writes_0", "", "[A][B]", "", 0, false, "0"},
    {"up_key_stops_at_255", "Jpeg compression=254", "[U][U]", "255", 0, false, "255"},
    {"negative_stored_value_leaves_field_empty", "Jpeg compression=-5", nullptr, "", 0, false, "0"},
};
INSTANTIATE_TEST_SUITE_P(Ratio, RasterCompression, testing::ValuesIn(compression_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RasterPage, TabOrderFollowsTheGroups) {
    open({"-r"});
    find<QWidget>("bmp_colormode")->setFocus();
    QStringList order;
    // The name is noted before each Tab, so six rounds list the starting widget and the five that
    // follow it.
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"bmp_colormode", "jpeg_compression", "jpeg_grayscale",
                                  "tiff_colormode", "tiff_multipage", "png_colormode"}));
    press_cancel();
}

// --- Common page. ---

struct CommonCase {
    const char* name;
    const char* recorded; // null: no "Lang.ini"
    int choose_position;  // -1: leave the list alone
    // The selection when the dialog opens, before choose_position is applied.
    const char* want_selected;
    const char* want_recorded;
};

void PrintTo(const CommonCase& c, std::ostream* out) { *out << c.name; }

class CommonPage : public DialogTest, public testing::WithParamInterface<CommonCase> {};

// The name selected at OK is recorded in full even if the user chose nothing, so a missing or
// partial entry in "Lang.ini" is replaced.
TEST_P(CommonPage, SelectsTheLanguageInUseAndRecordsTheChoiceAtOk) {
    const CommonCase& c = GetParam();
    // The files are added out of order and one name starts in lower case, so the expected list
    // shows sorting that ignores case. "English" has no file here and must still be listed.
    add_language_file("z.nls", "[Language]\nName=Zulu\n");
    add_language_file("d.nls", "[Language]\nName=Deutsch\n");
    add_language_file("a.nls", "[Language]\nName=afrikaans\n");
    if (c.recorded)
        choose_language(c.recorded);
    open({"-o"});
    EXPECT_EQ(tab_titles(), (QStringList{"Raster settings", "Common"}));

    auto* list = find<QComboBox>("language");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{"afrikaans", "Deutsch", "English", "Zulu"}));
    EXPECT_EQ(list->currentText().toStdString(), c.want_selected);
    if (c.choose_position >= 0)
        choose(list, c.choose_position);

    press_ok();
    platform::IniDocument lang_ini;
    lang_ini.load(program_directory() / "Lang.ini");
    EXPECT_EQ(lang_ini.get("Language used", "Name"), c.want_recorded);
}

// "deut" matches "Deutsch" as a prefix regardless of case. An unknown name selects position 0,
// "afrikaans", whereas no record at all selects "English". In the last row position 3 is "Zulu".
const CommonCase common_cases[] = {
    {"english_by_default", nullptr, -1, "English", "English"},
    {"recorded_language_selected", "Zulu", -1, "Zulu", "Zulu"},
    {"prefix_without_case", "deut", -1, "Deutsch", "Deutsch"},
    {"unknown_selects_first", "Klingon", -1, "afrikaans", "afrikaans"},
    {"choice_recorded", "English", 3, "English", "Zulu"},
};
INSTANTIATE_TEST_SUITE_P(Languages, CommonPage, testing::ValuesIn(common_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, CancelLeavesTheLanguageSettingAlone) {
    add_language_file("z.nls", "[Language]\nName=Zulu\n");
    choose_language("English");
    open({"-o"});
    // With one language file the list holds "English" and "Zulu", so position 1 is a real change
    // for Cancel to drop.
    choose("language", 1);
    press_cancel();
    platform::IniDocument lang_ini;
    lang_ini.load(program_directory() / "Lang.ini");
    EXPECT_EQ(lang_ini.get("Language used", "Name"), "English");
}

} // namespace
} // namespace settings_testing
