/*
 * Feeds the settings dialog with extreme data and checks what it shows and what reaches the store.
 * A dialog test first writes or seeds a store, then opens the dialog on it and works through mouse
 * and key events. Closing with a button releases the options object, which writes the store, so
 * stored values are read only after that. The last test calls the text cutting function directly,
 * without a dialog.
 */
#include "dialog_fixture.hpp"
#include "settings/ui_text.hpp"

#include <QCheckBox>
#include <QClipboard>

namespace settings_testing {
namespace {

// A name of each awkward kind: very long, quotes, "<", letters beyond ASCII.
std::string awkward_name(int index) {
    // The number at the end keeps the names distinct. Index 300 gives 300 % 4 = 0, so 1000 letters
    // plus "300": 1003 characters, still below the 1023 at which a saved name is cut.
    const std::string number = std::to_string(index);
    switch (index % 4) {
    case 0:
        return std::string(1000, 'x') + number;
    case 1:
        return "He said \"yes\" " + number;
    case 2:
        return "<less> & <more> " + number;
    default:
        return "Gr\xc3\xbc\xc3\x9f\x65 \xc3\xb1 \xe6\x97\xa5\xe6\x9c\xac " + number;
    }
}

class BadInput : public DialogTest {
protected:
    // A store with the default profile and `count` awkwardly named profiles, written as a
    // file would be found on disk.
    void write_store(int count, const std::string& extra_profile_keys = {}) {
        // ProfilesCount includes the default profile, so a count of 300 is written as 301. "Last
        // used" is the index of the last profile, which the dialog therefore opens on.
        std::string text = "[Header]\nProfilesCount=" + std::to_string(count + 1) +
                           "\nLast used=" + std::to_string(count) +
                           "\n[Profile0]\nName=<default>\nCompression=1\nPage layout=1\n"
                           "BW Compression=2\nURL autodetection=Y\n";
        // The extra keys go to the last profile only, the one the dialog will show.
        for (int i = 1; i <= count; ++i)
            text += "[Profile" + std::to_string(i) + "]\nName=" + awkward_name(i) +
                    "\nBW Compression=2\n" + (i == count ? extra_profile_keys : "");
        testing_support::write_text(store_file(), text);
    }

    void paste_profile_name(const QString& name) {
        QApplication::clipboard()->setText(name);
        // The script goes to the focused widget, so the name field must have the focus first.
        // Ctrl+A then makes the paste replace the old name.
        profile_list()->lineEdit()->setFocus();
        type_script("[A][V]");
    }
};

TEST_F(BadInput, ThreeHundredAwkwardNamesAreListedChosenAndKept) {
    write_store(300);
    open({"-m", "-s"});

    ASSERT_EQ(profile_list()->count(), 301);
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(profile_list()->itemText(i).toStdString(), awkward_name(i)) << i;
    EXPECT_EQ(profile_list()->currentIndex(), 300);

    // Moving away from the last profile first shows that a new one is appended at index 301
    // wherever the selection was.
    choose(profile_list(), 123);
    const QString added = QString::fromUtf8("\xc3\x9cml\xc3\xa4ut <new> \"q\"");
    paste_profile_name(added);
    click("save_button");
    EXPECT_EQ(profile_list()->count(), 302);
    EXPECT_EQ(profile_list()->currentText(), added);

    press_ok();
    const auto names = stored_names();
    ASSERT_EQ(names.size(), 302u);
    for (int i = 1; i <= 300; ++i)
        EXPECT_EQ(names[static_cast<std::size_t>(i)], awkward_name(i)) << i;
    EXPECT_EQ(names[301], added.toStdString());
    EXPECT_EQ(stored("Header", "Last used"), "301");
}

TEST_F(BadInput, ANameBeyondTheFieldLimitIsSavedCut) {
    write_store(1);
    open({"-m", "-s"});
    paste_profile_name(QString(1500, 'n'));
    click("save_button");

    // Cancel does not take back a profile that the Save button has already added.
    press_cancel();
    EXPECT_EQ(stored_names().back(), std::string(1023, 'n'));
}

TEST_F(BadInput, AStoredLayoutWithoutItemShowsNoSelectionAndStaysStored) {
    write_store(1, "Page layout=7\n");
    open({"-m", "-s"});
    EXPECT_EQ(find<QComboBox>("layout")->currentIndex(), -1);

    click("url_autodetection"); // stores the page: the layout goes as position -1
    press_ok();
    EXPECT_EQ(profile_value(1, "Page layout"), "7") << "the server refuses -1; nothing is lost";
    // This value proves that OK did store the page, so the 7 above was not kept merely because
    // nothing was written.
    EXPECT_EQ(profile_value(1, "URL autodetection"), "Y");
    EXPECT_EQ(stored_names().size(), 2u);
}

TEST_F(BadInput, APasswordOf511CharactersIsShownAndKept) {
    const std::string password(511, 'p');
    seed({{"Locked",
           [&password](tallowray::ITallowray& o) {
               o.put_PdfProtectionEnabled(1);
               o.put_UserPassword(bstr(password).get());
           }}},
         1);
    open({"-m", "-p", "-s"});
    EXPECT_TRUE(find<QCheckBox>("user_password_enabled")->isChecked());
    EXPECT_EQ(find<QLineEdit>("user_password")->text().size(), 511);

    click("printing");
    press_ok();

    // The dialog's own options object is gone after OK, so a new one has to load the password from
    // the store.
    auto options = make_options();
    ASSERT_TRUE(com::succeeded(options->SetActual(1)));
    com::Bstr stored_password;
    ASSERT_TRUE(com::succeeded(options->get_UserPassword(stored_password.out())));
    EXPECT_EQ(stored_password.utf8(), password);
    EXPECT_EQ(profile_value(1, "Enable printing"), "Y");
}

TEST(CutText, CountsCharactersNotUnits) {
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    // The limit of 2 keeps four UTF-16 units here: each emoji counts once and its pair is not
    // split.
    EXPECT_EQ(settings::cut_text(emoji + emoji + "x", 2), emoji + emoji);
    EXPECT_EQ(settings::cut_text("a" + emoji, 1), "a");
    EXPECT_EQ(settings::cut_text(QString::fromUtf8("\xc3\xa9t\xc3\xa9"), 2),
              QString::fromUtf8("\xc3\xa9t"));
    EXPECT_EQ(settings::cut_text("abc", 5), "abc");
    EXPECT_EQ(settings::cut_text("abc", 0), "");
}

} // namespace
} // namespace settings_testing
