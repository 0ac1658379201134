/*
 * Tests the profile box of the settings dialog: choosing, saving, overwriting and deleting
 * profiles, and when the Save and Delete buttons are enabled. It also covers which pages OK and
 * Cancel store, the layout without the box, focus on changing tabs, and translated texts. Most
 * tests seed profiles, open the dialog, act on it, close it and then read the store file. Saving,
 * choosing and deleting take effect at once, so tests often end with Cancel to show that the
 * result doesn't depend on OK.
 */
#include "dialog_fixture.hpp"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace settings_testing {
namespace {

// The default profile takes index 0 in the list and the store, so Alpha is 1 and Beta is 2.
const std::vector<SeedProfile> two_profiles = {{"Alpha", with_title("alpha title")},
                                               {"Beta", with_title("beta title")}};

struct OpeningCase {
    const char* name;
    // Index of the profile the store names as last used; the dialog must open on it.
    int actual;
    const char* want_text;
    bool want_delete;
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

class Opening : public DialogTest, public testing::WithParamInterface<OpeningCase> {};

TEST_P(Opening, SelectsTheActualProfile) {
    const OpeningCase& c = GetParam();
    seed(two_profiles, c.actual);
    open({"-m", "-d"});

    EXPECT_EQ(profile_list()->count(), 3);
    EXPECT_EQ(profile_list()->currentIndex(), c.actual);
    EXPECT_EQ(profile_list()->currentText().toStdString(), c.want_text);
    // Nothing has been edited yet, so the values equal those of the chosen profile and there is
    // nothing to save.
    EXPECT_FALSE(save_enabled());
    EXPECT_EQ(delete_enabled(), c.want_delete);

    press_cancel();
    EXPECT_EQ(stored("Header", "Last used"), std::to_string(c.actual));
}

const OpeningCase opening_cases[] = {
    {"default_profile", 0, "<default>", false},
    {"profile_two", 2, "Beta", true},
};
INSTANTIATE_TEST_SUITE_P(Actual, Opening, testing::ValuesIn(opening_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, SavingANewNameAddsTheProfileWithTheEditedOptions) {
    seed(two_profiles, 1);
    open({"-m", "-s"});
    // Alpha is stored with compression 1. The edit is made before the new name is typed, and must
    // end up in the new profile only.
    choose("compression", 0);

    type_profile_name("Scans");
    EXPECT_TRUE(save_enabled());
    // The typed name belongs to no stored profile, so there is nothing to delete until Save has
    // added it.
    EXPECT_FALSE(delete_enabled());

    click("save_button");
    EXPECT_EQ(profile_list()->count(), 4);
    EXPECT_EQ(profile_list()->currentIndex(), 3);
    EXPECT_EQ(profile_list()->currentText(), "Scans");
    EXPECT_FALSE(save_enabled());
    EXPECT_TRUE(delete_enabled());

    // Cancel drops unsaved page edits but not the profile just added, which also stays the last
    // used one.
    press_cancel();
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"<default>", "Alpha", "Beta", "Scans"}));
    EXPECT_EQ(stored("Header", "Last used"), "3");
    EXPECT_EQ(profile_value(3, "Compression"), "0");
    EXPECT_EQ(profile_value(1, "Compression"), "1") << "the profile chosen before stays as it was";
}

TEST_F(DialogTest, SavingAnEmptyNameWarnsAndStoresNothing) {
    seed(two_profiles, 1);
    open({"-m", "-s"});
    type_profile_name("");
    // An empty name does enable Save; it is turned down only when the button is clicked.
    ASSERT_TRUE(save_enabled());

    ModalDriver driver;
    ShownMessage shown;
    // The message box blocks inside the click, so its answer has to be arranged beforehand.
    driver.expect(answer_message(shown));
    click("save_button");

    EXPECT_EQ(shown.caption, "Warning");
    EXPECT_EQ(shown.text, "Please enter profile name");
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    // After the warning Save is disabled, though the name is still missing.
    EXPECT_FALSE(save_enabled());
    press_cancel();
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"<default>", "Alpha", "Beta"}));
}

struct OverwriteCase {
    const char* name;
    QMessageBox::StandardButton answer;
    const char* want_title;
    // After "No" the edited title still differs from the stored one, so Save remains enabled;
    // after "Yes" both are equal and it is disabled.
    bool want_save_enabled;
};

void PrintTo(const OverwriteCase& c, std::ostream* out) { *out << c.name; }

class Overwrite : public DialogTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AsksBeforeUpdatingTheCurrentProfile) {
    const OverwriteCase& c = GetParam();
    seed(two_profiles, 1);
    open({"-m", "-d"});
    type_into("title", "changed");
    ASSERT_TRUE(save_enabled()) << "the values match no stored profile";

    ModalDriver driver;
    ShownMessage shown;
    driver.expect(answer_message(shown, c.answer));
    click("save_button");

    EXPECT_EQ(shown.caption, "Question");
    EXPECT_EQ(shown.text, "Would you like to overwrite existing profile ?");
    EXPECT_EQ(shown.icon, QMessageBox::Question);
    EXPECT_EQ(save_enabled(), c.want_save_enabled);
    EXPECT_TRUE(delete_enabled());
    // Leaving with Cancel means that a changed title in the store can only come from the answer
    // "Yes".
    press_cancel();
    EXPECT_EQ(profile_value(1, "Title"), c.want_title);
    // Still the default profile, Alpha and Beta: overwriting adds none.
    EXPECT_EQ(stored_names().size(), 3u);
}

const OverwriteCase overwrite_cases[] = {
    {"yes_updates", QMessageBox::Yes, "changed", false},
    {"no_keeps", QMessageBox::No, "alpha title", true},
};
INSTANTIATE_TEST_SUITE_P(Answers, Overwrite, testing::ValuesIn(overwrite_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TypingAnExistingNameLeavesTheButtonsAlone) {
    seed(two_profiles, 0);
    open({"-m", "-s"});
    type_profile_name("New");
    ASSERT_TRUE(save_enabled());
    // The field is emptied and typed letter by letter. "B", "Be" and "Bet" match no profile and
    // keep Save enabled and Delete disabled; the final "a" completes a stored name and must leave
    // both as they are.
    type_profile_name("Beta");
    EXPECT_TRUE(save_enabled());
    EXPECT_FALSE(delete_enabled());
    press_cancel();
}

struct DefaultNameCase {
    const char* name;
    const char* typed;
    bool want_save;
};

void PrintTo(const DefaultNameCase& c, std::ostream* out) { *out << c.name; }

class DefaultName : public DialogTest, public testing::WithParamInterface<DefaultNameCase> {};

TEST_P(DefaultName, IsNeverOfferedForSaving) {
    const DefaultNameCase& c = GetParam();
    open({"-m", "-s"});
    type_profile_name(c.typed);
    // Changed values would enable Save on their own, as other tests show. With the default
    // profile's name in the field it has to stay disabled all the same.
    choose("compression", 0);

    EXPECT_EQ(save_enabled(), c.want_save);
    press_cancel();
    // This test seeds nothing, so the store holds the default profile alone.
    EXPECT_EQ(stored_names(), std::vector<std::string>{"<default>"});
}

// The default name is recognised in any mix of capitals and small letters.
const DefaultNameCase default_name_cases[] = {
    {"capitals", "<DEFAULT>", false},
    {"mixed_case", "<Default>", false},
    {"other_name", "Scans", true},
};
INSTANTIATE_TEST_SUITE_P(Names, DefaultName, testing::ValuesIn(default_name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ChangingBackToStoredValuesWithdrawsSave) {
    seed(two_profiles, 1);
    open({"-m", "-s"});
    choose("compression", 0);
    EXPECT_TRUE(save_enabled());
    // The comparison is with stored values, not with whether something was touched: 1 to 0 and
    // back to 1 counts as unchanged.
    choose("compression", 1);
    EXPECT_FALSE(save_enabled()) << "the values equal profile Alpha's again";
    EXPECT_TRUE(delete_enabled());
    press_cancel();
}

TEST_F(DialogTest, ChoosingAProfileReloadsTheProfilePagesButNotTheRasterPage) {
    // Alpha differs from the defaults in title, compression, protection and password, while Beta
    // sets only a title. Anything of Alpha's left on a page after the switch would therefore show.
    seed({{"Alpha",
           [](tallowray::ITallowray& o) {
               o.put_Title(bstr("alpha title").get());
               o.put_Compression(tallowray::PDFCompression::None);
               o.put_PdfProtectionEnabled(1);
               o.put_UserPassword(bstr("secret").get());
           }},
          {"Beta", with_title("beta title")}},
         1);
    open({"-m", "-d", "-p", "-s", "-r"});
    EXPECT_EQ(find<QLineEdit>("title")->text(), "alpha title");
    EXPECT_EQ(find<QComboBox>("compression")->currentIndex(), 0);
    EXPECT_EQ(find<QLineEdit>("user_password")->text(), "secret");
    // Raster parameters are stored in a section of their own, not per profile, so this unsaved 77
    // must survive the switch to Beta.
    type_into("jpeg_compression", "77");

    choose(profile_list(), 2);

    EXPECT_EQ(find<QLineEdit>("title")->text(), "beta title");
    EXPECT_EQ(find<QComboBox>("compression")->currentIndex(), 1);
    EXPECT_FALSE(find<QCheckBox>("protection")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("user_password_enabled")->isChecked());
    // Alpha's password must not linger in the field, or OK could store it in Beta.
    EXPECT_EQ(find<QLineEdit>("user_password")->text(), "");
    EXPECT_EQ(find<QLineEdit>("jpeg_compression")->text(), "77");
    EXPECT_TRUE(delete_enabled());

    press_ok();
    EXPECT_EQ(stored("Header", "Last used"), "2");
    EXPECT_EQ(stored("Raster parameters", "Jpeg compression"), "77");
    // Both titles are unchanged, so switching wrote no page into the wrong profile.
    EXPECT_EQ(profile_value(1, "Title"), "alpha title");
    EXPECT_EQ(profile_value(2, "Title"), "beta title");
}

TEST_F(DialogTest, ChoosingTheDefaultProfileClearsBothButtons) {
    seed(two_profiles, 1);
    open({"-m", "-d"});
    type_into("title", "changed");
    ASSERT_TRUE(save_enabled());

    // Choosing a profile discards the unsaved title without a question. Delete goes off too,
    // because the default profile can't be deleted.
    choose(profile_list(), 0);

    EXPECT_FALSE(save_enabled());
    EXPECT_FALSE(delete_enabled());
    EXPECT_EQ(find<QLineEdit>("title")->text(), "");
    press_cancel();
    // The choice itself is kept in spite of Cancel; only page edits are dropped.
    EXPECT_EQ(stored("Header", "Last used"), "0");
}

TEST_F(DialogTest, DeletingProfileThreeOfFiveSelectsTheDefaultProfile) {
    seed({{"P1", with_title("t1")},
          {"P2", with_title("t2")},
          {"P3", with_title("t3")},
          {"P4", with_title("t4")}},
         3);
    open({"-m", "-d"});
    ASSERT_EQ(find<QLineEdit>("title")->text(), "t3");
    ASSERT_TRUE(delete_enabled());

    click("delete_button");

    QStringList names;
    for (int i = 0; i < profile_list()->count(); ++i)
        names << profile_list()->itemText(i);
    EXPECT_EQ(names, (QStringList{"<default>", "P1", "P2", "P4"}));
    // The selection goes to the default profile and not to P4, which has moved from index 4 into
    // the free place 3.
    EXPECT_EQ(profile_list()->currentIndex(), 0);
    EXPECT_FALSE(delete_enabled());
    EXPECT_EQ(find<QLineEdit>("title")->text(), "") << "pages reloaded from the default profile";

    press_cancel();
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"<default>", "P1", "P2", "P4"}));
    EXPECT_EQ(stored("Header", "Last used"), "0");
    // As P4 moves down to 3, its old section must disappear, or the file would hold it twice.
    EXPECT_FALSE(store().has_section("Profile4"));
}

TEST_F(DialogTest, WithoutTheProfileBoxTheTabsTakeItsRoomAndOkStillUpdates) {
    seed(two_profiles, 1);
    open({"-m", "-s"});
    // The rectangles are copied while the first dialog is open, as closing it destroys its
    // widgets.
    const QRect boxed_tabs = find<QTabWidget>("tabs")->geometry();
    const QRect box = find<QGroupBox>("profiles_group")->geometry();
    press_cancel();

    open({"-s"});
    EXPECT_FALSE(find<QGroupBox>("profiles_group")->isVisible());
    const QRect tabs = find<QTabWidget>("tabs")->geometry();
    // The lower edge stays in place while the upper edge rises to where the box began.
    EXPECT_EQ(tabs.bottom(), boxed_tabs.bottom());
    EXPECT_EQ(tabs.top(), box.top());

    choose("compression", 0);
    press_ok();
    // With the General page open but no box, OK writes straight into the last used profile, here
    // Alpha.
    EXPECT_EQ(profile_value(1, "Compression"), "0");
    EXPECT_EQ(stored_names().size(), 3u);
}

// Unlike the General page in the test above, the Security page opened alone leaves the profile
// untouched at OK. The check box does change on screen, so the "N" in the store isn't due to a
// missed click.
TEST_F(DialogTest, SecurityPageAloneStoresNoProfileAtOk) {
    seed(two_profiles, 1);
    open({"-p"});
    click("protection");
    ASSERT_TRUE(find<QCheckBox>("protection")->isChecked());

    press_ok();
    EXPECT_EQ(profile_value(1, "Pdf protection enabled"), "N");
}

TEST_F(DialogTest, CancelStoresNoPageAndNoRasterParameters) {
    seed(two_profiles, 1);
    open({"-m", "-s", "-r"});
    // One edit on a profile page and two on the raster page, so that both kinds of storage are
    // checked after Cancel.
    choose("compression", 0);
    choose("bmp_colormode", 0);
    type_into("jpeg_compression", "90");

    press_cancel();
    EXPECT_EQ(profile_value(1, "Compression"), "1");
    EXPECT_EQ(stored("Raster parameters", "BMP colormode"), "24");
    EXPECT_EQ(stored("Raster parameters", "Jpeg compression"), "40");
}

TEST_F(DialogTest, ChangingTabsFromInsideAPageFocusesItsFirstControl) {
    open({"-d", "-s"});
    find<QTabWidget>("tabs")->setCurrentIndex(1);
    // Starts from a control that isn't the first of its page. Coming back later must focus
    // "compression", the first one, and not return here.
    find<QWidget>("url_autodetection")->setFocus();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "title");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "compression");
    press_cancel();
}

struct LanguageCase {
    const char* name;
    bool language_in_use;
    // Adds -m to the switches. It matters for the texts too, as the last row of the table shows.
    bool profile_box;
    const char* want_save;
    const char* want_group;
    const char* want_cancel;
    const char* want_tab;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class Language : public DialogTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, ReplacesTheTextsItNames) {
    const LanguageCase& c = GetParam();
    // The file leaves out the texts for OK and for the window title, which therefore must stay
    // English in every case.
    add_language_file("test.nls", "[Language]\nName=Testish\n[Interface]\nSAVE_PROFILE=Sichern\n"
                                  "DELETE_PROFILE=Loeschen\nPROFILES_CAPTION=Profile\n"
                                  "CANCEL=Abbrechen\nGENERAL=Allgemein\n");
    // Has to happen before open(), which builds the texts the dialog takes its language from.
    if (c.language_in_use)
        choose_language("Testish");
    std::vector<std::string> switches = {"-s"};
    if (c.profile_box)
        switches.push_back("-m");
    open(switches);

    EXPECT_EQ(find<QPushButton>("save_button")->text().toStdString(), c.want_save);
    EXPECT_EQ(find<QGroupBox>("profiles_group")->title().toStdString(), c.want_group);
    EXPECT_EQ(find<QPushButton>("cancel_button")->text().toStdString(), c.want_cancel);
    EXPECT_EQ(tab_titles(), QStringList{c.want_tab});
    EXPECT_EQ(find<QPushButton>("ok_button")->text(), "OK");
    EXPECT_EQ(dialog_->windowTitle(), "Settings");
    press_cancel();
}

// Without the profile box only the tab title is translated. The hidden box with its Save button
// keeps its English texts, and so does Cancel, although the language file names them.
const LanguageCase language_cases[] = {
    {"english", false, true, "Save", "Profiles", "Cancel", "General"},
    {"language_with_box", true, true, "Sichern", "Profile", "Abbrechen", "Allgemein"},
    {"language_without_box", true, false, "Save", "Profiles", "Cancel", "Allgemein"},
};
INSTANTIATE_TEST_SUITE_P(Texts, Language, testing::ValuesIn(language_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings_testing
