/*
 * Drives the General, Security and Document info pages of the settings dialog and compares what
 * they show with what ends up in the store. Typically seed() puts profiles into the store, open()
 * starts the dialog with command-line switches, the test acts on widgets, and OK or Cancel closes
 * it. The default profile has index 0, so the first seeded one is profile 1. profile_value()
 * rereads the file from disk and therefore sees saved changes only, while options_ gives the
 * current values before OK.
 */
#include "dialog_fixture.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>

namespace settings_testing {
namespace {

using tallowray::ITallowray;

// --- General page: every list maps item positions to property values. ---

struct ListCase {
    const char* name;
    const char* list;
    // Run by seed() on the default options before the profile is added; an empty function leaves
    // the defaults in place.
    std::function<void(ITallowray&)> store_value;
    const char* want_shown;
    int choose_position;
    const char* store_key;
    // The number in the store, which need not equal the list position: "CCITT4" stands at position
    // 2 but is written as 4.
    const char* want_written;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// Each row chooses a position other than the one shown at the start, so the written value must
// come from the choice. The black-and-white rows cover an offset: positions 0, 1 and 2 are written
// as 2, 3 and 4.
const ListCase list_cases[] = {
    {"compression_none", "compression",
     [](ITallowray& o) { o.put_Compression(tallowray::PDFCompression::None); }, "None", 1,
     "Compression", "1"},
    {"layout_two_columns_right", "layout",
     [](ITallowray& o) { o.put_Layout(tallowray::PageLayout::TwoColumnsRight); },
     "Two Columns Right", 0, "Page layout", "0"},
    {"version_5", "version", [](ITallowray& o) { o.put_Version(tallowray::PDFVersion::Acrobat5x); },
     "Acrobat 5.xx", 0, "PDF version", "0"},
    {"mode_thumbnails", "mode",
     [](ITallowray& o) { o.put_Mode(tallowray::PageMode::UseThumbnails); }, "Use thumbnails", 3,
     "Page mode", "3"},
    {"ccitt_2d_to_ccitt4", "bw_compression",
     [](ITallowray& o) { o.put_BWImageCompression(tallowray::BWCompression::CCITT32d); },
     "CCITT3(2D)", 2, "BW Compression", "4"},
    {"ccitt4_to_ccitt3", "bw_compression",
     [](ITallowray& o) { o.put_BWImageCompression(tallowray::BWCompression::CCITT4); }, "CCITT4", 0,
     "BW Compression", "2"},
    {"ccitt3_to_ccitt_2d", "bw_compression", [](ITallowray&) {}, "CCITT3", 1, "BW Compression",
     "3"},
    {"colour_jpeg", "color_compression",
     [](ITallowray& o) { o.put_ColorImageCompression(tallowray::ColorCompression::itcJpeg); },
     "JPEG", 0, "Color image compression", "0"},
};

class GeneralList : public DialogTest, public testing::WithParamInterface<ListCase> {};

// Checks both directions of the mapping in one run: stored value to list text when the dialog
// opens, then list position to stored number after OK.
TEST_P(GeneralList, ShowsTheStoredValueAndWritesTheChosenOne) {
    const ListCase& c = GetParam();
    seed({{"Stored", c.store_value}}, 1);
    open({"-m", "-s"});
    auto* list = find<QComboBox>(c.list);
    EXPECT_EQ(list->currentText().toStdString(), c.want_shown);

    choose(list, c.choose_position);
    press_ok();
    EXPECT_EQ(profile_value(1, c.store_key), c.want_written);
}

// These names become part of the test names, so they must be unique within the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, GeneralList, testing::ValuesIn(list_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The choose_position numbers in list_cases count into these lists, so a reordered or inserted
// item changes what those rows select.
TEST_F(DialogTest, GeneralListsHoldTheirItemsInOrder) {
    open({"-s"});
    const auto items = [this](const char* name) {
        QStringList texts;
        auto* list = find<QComboBox>(name);
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    EXPECT_EQ(items("compression"), (QStringList{"None", "Deflate"}));
    EXPECT_EQ(items("layout"),
              (QStringList{"Single Page", "One Column", "Two Columns Left", "Two Columns Right"}));
    EXPECT_EQ(items("version"), (QStringList{"Acrobat 4.xx", "Acrobat 5.xx"}));
    EXPECT_EQ(items("mode"),
              (QStringList{"Use none", "Use outlines", "Use thumbnails", "Full screen"}));
    EXPECT_EQ(items("bw_compression"), (QStringList{"CCITT3", "CCITT3(2D)", "CCITT4"}));
    EXPECT_EQ(items("color_compression"), (QStringList{"Deflate", "JPEG"}));
    press_cancel();
}

struct BookmarksCase {
    const char* name;
    bool with_switch;
    // The box exists in either case; without the switch it is merely hidden, so find() still has
    // to return it.
    bool want_visible;
    const char* want_written;
};

void PrintTo(const BookmarksCase& c, std::ostream* out) { *out << c.name; }

class Bookmarks : public DialogTest, public testing::WithParamInterface<BookmarksCase> {};

// The profile is seeded with bookmarks on. With "-b" the click turns them off and "N" is written;
// without it the box stays hidden and the stored "Y" must survive the save.
TEST_P(Bookmarks, AreShownAndWrittenOnlyWithTheSwitch) {
    const BookmarksCase& c = GetParam();
    seed({{"Marked", [](ITallowray& o) { o.put_UseBookmarks(1); }}}, 1);
    std::vector<std::string> switches = {"-s"};
    if (c.with_switch)
        switches.push_back("-b");
    open(switches);
    auto* box = find<QCheckBox>("use_bookmarks");
    EXPECT_EQ(box->isVisible(), c.want_visible);
    if (c.with_switch) {
        EXPECT_TRUE(box->isChecked());
        click("use_bookmarks");
    }
    // Gives both rows a change to save. Without it the row that lacks "-b" would press OK on an
    // untouched page, and the surviving "Y" would say little about saving.
    click("url_autodetection");
    press_ok();
    EXPECT_EQ(profile_value(1, "Use bookmarks"), c.want_written);
    EXPECT_EQ(profile_value(1, "URL autodetection"), "N");
}

const BookmarksCase bookmarks_cases[] = {
    {"with_b", true, true, "N"},
    {"without_b", false, false, "Y"},
};
INSTANTIATE_TEST_SUITE_P(Switch, Bookmarks, testing::ValuesIn(bookmarks_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Security page. ---

std::function<void(ITallowray&)> protection(bool on, std::string user, std::string owner) {
    // Captures by value because the strings are parameters of a call that has returned by the time
    // seed() runs the function.
    return [=](ITallowray& o) {
        o.put_PdfProtectionEnabled(on ? 1 : 0);
        // The temporary string lives until the end of the statement, which covers the call that
        // reads its pointer.
        o.put_UserPassword(bstr(user).get());
        o.put_OwnerPassword(bstr(owner).get());
        // Copying and printing are switched on, while the two modify permissions keep their
        // defaults, so a later test can tell kept permissions from reset ones.
        o.put_EnableCopyInformation(1);
        o.put_EnablePrinting(1);
        o.put_KeyLength(tallowray::CryptoKeyLength::Key128bit);
    };
}

struct ProtectionCase {
    const char* name;
    bool protect;
    const char* user;
    const char* owner;
    // The two box fields say whether a password box is checked, the two edit fields whether the
    // edit beside it accepts input.
    bool want_user_box;
    bool want_owner_box;
    bool want_user_edit_enabled;
    bool want_owner_edit_enabled;
};

void PrintTo(const ProtectionCase& c, std::ostream* out) { *out << c.name; }

class ProtectionState : public DialogTest, public testing::WithParamInterface<ProtectionCase> {};

// The password boxes are not stored values of their own: their state follows from the protection
// flag and from whether the password is empty.
TEST_P(ProtectionState, FollowsTheProtectionBox) {
    const ProtectionCase& c = GetParam();
    seed({{"Guarded", protection(c.protect, c.user, c.owner)}}, 1);
    open({"-p"});

    EXPECT_EQ(find<QCheckBox>("protection")->isChecked(), c.protect);
    EXPECT_EQ(find<QCheckBox>("user_password_enabled")->isChecked(), c.want_user_box);
    EXPECT_EQ(find<QCheckBox>("owner_password_enabled")->isChecked(), c.want_owner_box);
    EXPECT_EQ(find<QLineEdit>("user_password")->isEnabled(), c.want_user_edit_enabled);
    EXPECT_EQ(find<QLineEdit>("owner_password")->isEnabled(), c.want_owner_edit_enabled);
    // These widgets follow the protection flag alone, unlike the password edits, which also need
    // their own box checked.
    for (const char* name : {"user_password_enabled", "owner_password_enabled", "copy_information",
                             "modify_annotation", "modify_structure", "printing", "key_length"})
        EXPECT_EQ(find<QWidget>(name)->isEnabled(), c.protect) << name;
    // Expected in every row: the stored key length is shown even while the list is disabled.
    EXPECT_EQ(find<QComboBox>("key_length")->currentText(), "128 bit");
    EXPECT_EQ(find<QLineEdit>("user_password")->echoMode(), QLineEdit::Password);
    press_cancel();
}

// The first row has both passwords stored, yet its boxes must be off because protection is off.
// The others show that user and owner passwords act independently.
const ProtectionCase protection_cases[] = {
    {"off_forces_boxes_off", false, "u", "o", false, false, false, false},
    {"on_without_passwords", true, "", "", false, false, false, false},
    {"on_with_user_password", true, "u", "", true, false, true, false},
    {"on_with_owner_password", true, "", "o", false, true, false, true},
    {"on_with_both_passwords", true, "u", "o", true, true, true, true},
};
INSTANTIATE_TEST_SUITE_P(States, ProtectionState, testing::ValuesIn(protection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unchecking protection discards the passwords at once, but the permissions and key length are
// only disabled and are written unchanged at OK.
TEST_F(DialogTest, UncheckingProtectionEmptiesThePasswordsAndKeepsThePermissions) {
    seed({{"Guarded", protection(true, "user", "owner")}}, 1);
    open({"-p", "-s"});

    click("protection");

    EXPECT_EQ(find<QLineEdit>("user_password")->text(), "");
    EXPECT_EQ(find<QLineEdit>("owner_password")->text(), "");
    EXPECT_FALSE(find<QCheckBox>("user_password_enabled")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("owner_password_enabled")->isChecked());
    EXPECT_FALSE(find<QWidget>("printing")->isEnabled());
    // Disabled and still checked: the permission is kept for when protection is turned on again.
    EXPECT_TRUE(find<QCheckBox>("printing")->isChecked());
    press_ok();
    EXPECT_EQ(profile_value(1, "Pdf protection enabled"), "N");
    EXPECT_EQ(profile_value(1, "User password"), "");
    EXPECT_EQ(profile_value(1, "Owner password"), "");
    EXPECT_EQ(profile_value(1, "Enable copying information"), "Y");
    EXPECT_EQ(profile_value(1, "Enable printing"), "Y");
    // Never switched on by protection(), so "N" is the default carried through, not an effect of
    // the click.
    EXPECT_EQ(profile_value(1, "Enable modifying structure"), "N");
    EXPECT_EQ(profile_value(1, "Key length"), "1");
}

TEST_F(DialogTest, ThePasswordBoxGovernsItsEdit) {
    seed({{"Guarded", protection(true, "", "")}}, 1);
    open({"-p", "-s"});
    // Reads the options object rather than the file, which shows that typing and unchecking take
    // effect there before OK.
    auto current_user_password = [this] {
        com::Bstr value;
        options_->get_UserPassword(value.out());
        return value.utf8();
    };

    click("user_password_enabled");
    EXPECT_TRUE(find<QLineEdit>("user_password")->isEnabled());
    EXPECT_EQ(current_user_password(), "");
    type_into("user_password", "abc");
    EXPECT_EQ(current_user_password(), "abc");
    // Unchecking empties both the edit and the current value, so "abc" must not come back when the
    // box is checked again below.
    click("user_password_enabled");
    EXPECT_EQ(find<QLineEdit>("user_password")->text(), "");
    EXPECT_EQ(current_user_password(), "");
    click("user_password_enabled");
    type_into("user_password", "kept");
    press_ok();

    // A new object has seen none of the typing, so it can know the password only from the store.
    auto options = make_options();
    ASSERT_TRUE(com::succeeded(options->SetActual(1)));
    com::Bstr stored_password;
    options->get_UserPassword(stored_password.out());
    EXPECT_EQ(stored_password.utf8(), "kept");
    // The getter returns the plain text, but the raw key in the file must differ from it.
    EXPECT_NE(profile_value(1, "User password"), "kept") << "stored enciphered";
}

TEST_F(DialogTest, SwitchingToAProfileWithoutPasswordClearsTheEdit) {
    seed({{"WithPassword", protection(true, "user", "")}, {"Without", protection(true, "", "")}},
         1);
    open({"-m", "-p"});
    ASSERT_TRUE(find<QCheckBox>("user_password_enabled")->isChecked());

    // Position 2 is "Without", since the default profile comes first in the list. Its empty
    // password must replace "user" in the edit, and the box must follow.
    choose(profile_list(), 2);
    EXPECT_FALSE(find<QCheckBox>("user_password_enabled")->isChecked());
    EXPECT_EQ(find<QLineEdit>("user_password")->text(), "");
    EXPECT_FALSE(find<QLineEdit>("user_password")->isEnabled());
    press_cancel();
    EXPECT_NE(profile_value(1, "User password"), "") << "the first profile keeps its password";
}

// --- Document info page. ---

TEST_F(DialogTest, OneKeystrokeWritesAllFourDocumentFields) {
    seed({{"Described",
           [](ITallowray& o) {
               o.put_Title(bstr("T").get());
               o.put_Author(bstr("A").get());
               o.put_Keywords(bstr("K").get());
           }}},
         1);
    open({"-d", "-s"});
    // The current values drift from what the page shows; one keystroke writes the page back.
    options_->put_Title(bstr("elsewhere").get());
    options_->put_Keywords(bstr("elsewhere").get());

    // The keys go to the subject edit only; title and keywords are never touched on the page.
    find<QLineEdit>("subject")->setFocus();
    QTest::keyClicks(find<QLineEdit>("subject"), "S");
    press_ok();
    // "T" replaces "elsewhere" because the page writes all four edits as they stand, not just the
    // edited one. A page that saved only the subject would leave "elsewhere" here.
    EXPECT_EQ(profile_value(1, "Title"), "T");
    EXPECT_EQ(profile_value(1, "Author"), "A");
    EXPECT_EQ(profile_value(1, "Subject"), "S");
    EXPECT_EQ(profile_value(1, "Keywords"), "K");
}

// A title longer than the limit is shortened, not refused: of 5000 characters the first 4095 reach
// the store.
TEST_F(DialogTest, ALongTitleIsStoredCut) {
    seed({{"Long", with_title("short")}}, 1);
    open({"-d", "-s"});
    // Pasting delivers the text in one step; the script then replaces the seeded "short" with it.
    QApplication::clipboard()->setText(QString(5000, 't'));
    find<QLineEdit>("title")->setFocus();
    type_script("[A][V]");
    press_ok();

    const std::string title = profile_value(1, "Title");
    EXPECT_EQ(title, std::string(4095, 't'));
}

// Filling the edits for another profile also changes their text. If the page took that for typing,
// it would write its fields into the profile just chosen.
TEST_F(DialogTest, ReloadingTheDocumentPageIsNoUserChange) {
    seed({{"First", with_title("first")}, {"Second", with_title("second")}}, 1);
    open({"-m", "-d"});
    type_into("subject", "typed");
    choose(profile_list(), 2);

    EXPECT_EQ(find<QLineEdit>("title")->text(), "second");
    EXPECT_EQ(find<QLineEdit>("subject")->text(), "");
    // Checked in the options object as well as on screen, since "typed" could leak into the
    // current values without being visible.
    com::Bstr subject;
    options_->get_Subject(subject.out());
    EXPECT_EQ(subject.utf8(), "") << "the values of the chosen profile stay untouched";
    press_cancel();
    EXPECT_EQ(profile_value(2, "Subject"), "");
}

} // namespace
} // namespace settings_testing
