/*
 * Runs the program's real entry function with whole command lines and checks which window appears,
 * the exit code and what gets stored. The entry blocks while its window is open, so a test first
 * hands the driver an action that examines and closes that window. Results are 0 when only a
 * message was shown, 1 after OK and 2 after a cancel. The last group runs with no options server
 * registered and expects the same message for every command line tried.
 */
#include "dialog_fixture.hpp"
#include "settings/settings_manager.hpp"

#include <QCheckBox>
#include <QGroupBox>

namespace settings_testing {
namespace {

// Runs the real entry with a command line (the program name is put first).
int run_entry(std::vector<std::string> switches, lang::LanguageTexts& texts) {
    // Inserted before the pointers are collected, since inserting moves the strings.
    switches.insert(switches.begin(), "optwright");
    std::vector<char*> argv;
    for (std::string& s : switches)
        argv.push_back(s.data());
    return settings::run_settings_manager(static_cast<int>(argv.size()), argv.data(), texts);
}

// What the dialog showed when it came up.
struct SeenDialog {
    QStringList tabs;
    bool profile_box = false;
    bool bookmarks = false;
    std::string caption;
};

// The returned action keeps a reference to `seen`, which must therefore outlive the run of the
// entry.
ModalDriver::Action look_and_cancel(SeenDialog& seen) {
    return [&seen](QWidget* window) {
        auto* dialog = qobject_cast<settings::SettingsDialog*>(window);
        if (!dialog) {
            ADD_FAILURE() << "expected the settings dialog, got \""
                          << window->windowTitle().toStdString() << "\"";
            // An unexpected window is closed as well; otherwise the entry would go on waiting and
            // the test would hang.
            window->close();
            return;
        }
        auto* tabs = dialog->findChild<QTabWidget*>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            seen.tabs << tabs->tabText(i);
        seen.profile_box = dialog->findChild<QGroupBox*>("profiles_group")->isVisible();
        auto* bookmarks = dialog->findChild<QCheckBox*>("use_bookmarks");
        // The check box may sit on a page that isn't in front, where isVisible() is false anyway.
        // isHidden() tells only whether it was hidden itself. The pointer is null when the dialog
        // has no such control.
        seen.bookmarks = bookmarks && !bookmarks->isHidden();
        seen.caption = dialog->windowTitle().toStdString();
        // Cancelling ends the modal run, which is where the expected result of 2 comes from.
        dialog->findChild<QPushButton*>("cancel_button")->click();
    };
}

struct SwitchCase {
    const char* name;
    std::vector<std::string> switches;
    const char* want_message; // null: the dialog comes up
    // In display order, which is fixed: "-s -r -p -d" still gives Document info, Security,
    // General, Raster settings.
    QStringList want_tabs;
    bool want_profile_box;
    bool want_bookmarks;
    const char* want_caption;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

const QStringList raster_only = {"Raster settings"};
constexpr const char* wrong = "Wrong commandline parameters !";

// The cases pin down how switches combine. The raster page comes with -r, or when none of -d, -p
// and -s is given, so "-o" alone shows Raster settings and Common. The profile box needs -m
// together with -d or -s; "-m -r" shows none. Bookmarks need -b and the General page, so "-dmb"
// has the box but no bookmarks. A repeated switch, a stray word or a missing value refuses the
// whole line.
const SwitchCase switch_cases[] = {
    {"no_arguments", {}, nullptr, raster_only, false, false, "Settings"},
    {"common_only", {"-o"}, nullptr, {"Raster settings", "Common"}, false, false, "Settings"},
    {"profiles_with_raster", {"-m", "-r"}, nullptr, raster_only, false, false, "Settings"},
    {"profiles_with_general", {"-m", "-s"}, nullptr, {"General"}, true, false, "Settings"},
    {"bookmarks_without_general", {"-b"}, nullptr, raster_only, false, false, "Settings"},
    {"converter_line",
     {"-b", "-m", "-d", "-p", "-s", "-o", "-c", "Folionic", "-h1234"},
     nullptr,
     {"Document info", "Security", "General", "Common"},
     true,
     true,
     "Folionic"},
    {"order_does_not_matter",
     {"-s", "-r", "-p", "-d"},
     nullptr,
     {"Document info", "Security", "General", "Raster settings"},
     false,
     false,
     "Settings"},
    {"clustered_switches", {"-dmb"}, nullptr, {"Document info"}, true, false, "Settings"},
    {"empty_caption_keeps_settings",
     {"-s", "-c", ""},
     nullptr,
     {"General"},
     false,
     false,
     "Settings"},
    {"window_zero_accepted", {"-h", "0", "-p"}, nullptr, {"Security"}, false, false, "Settings"},
    {"switch_twice", {"-p", "-p"}, wrong, {}, false, false, nullptr},
    {"hexadecimal_window", {"-h", "0x1F"}, wrong, {}, false, false, nullptr},
    {"window_with_suffix", {"-h1KB"}, wrong, {}, false, false, nullptr},
    {"stray_word", {"-s", "file.txt"}, wrong, {}, false, false, nullptr},
    {"unknown_switch", {"-x"}, wrong, {}, false, false, nullptr},
    {"long_form", {"--help"}, wrong, {}, false, false, nullptr},
    {"window_without_value", {"-s", "-h"}, wrong, {}, false, false, nullptr},
    {"caption_without_value", {"-c"}, wrong, {}, false, false, nullptr},
};

class Switches : public ServerTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, DecideTheDialogOrRefuse) {
    const SwitchCase& c = GetParam();
    lang::LanguageTexts texts(program_directory());
    ModalDriver driver;
    ShownMessage message;
    SeenDialog seen;
    // Only one window is expected per run: either the message or the dialog.
    if (c.want_message)
        driver.expect(answer_message(message));
    else
        driver.expect(look_and_cancel(seen));

    const int result = run_entry(c.switches, texts);

    if (c.want_message) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(message.text, c.want_message);
        EXPECT_EQ(message.caption, "Settings manager");
        EXPECT_EQ(message.icon, QMessageBox::Information);
        return;
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(seen.tabs, c.want_tabs);
    EXPECT_EQ(seen.profile_box, c.want_profile_box);
    EXPECT_EQ(seen.bookmarks, c.want_bookmarks);
    EXPECT_EQ(seen.caption, c.want_caption);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Switches, testing::ValuesIn(switch_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClosingCase {
    const char* name;
    std::function<void(QDialog*)> close;
    int want_result;
    // The "Compression" value of the default profile afterwards. The test sets 0 in the dialog, so
    // "0" means the change was stored and "1" that it was dropped.
    const char* want_compression;
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.name; }

class Closing : public ServerTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(Closing, GivesTheExitCodeAndStoresOnlyAtOk) {
    const ClosingCase& c = GetParam();
    lang::LanguageTexts texts(program_directory());
    ModalDriver driver;
    driver.expect([&c](QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        auto* compression = dialog->findChild<QComboBox*>("compression");
        compression->setCurrentIndex(0);
        // setCurrentIndex() alone doesn't emit activated(), the signal a choice by the user gives.
        emit compression->activated(0);
        c.close(dialog);
        // If the way under test left the dialog open, it is rejected here so that the entry can
        // return.
        if (dialog->isVisible())
            dialog->reject();
    });

    EXPECT_EQ(run_entry({"-m", "-s"}, texts), c.want_result);
    EXPECT_EQ(profile_value(0, "Compression"), c.want_compression);
}

// Three ways count as OK and three as cancel. Enter must work from the profile name field too,
// where an editable combo box handles that key itself.
const ClosingCase closing_cases[] = {
    {"ok_button", [](QDialog* d) { d->findChild<QPushButton*>("ok_button")->click(); }, 1, "0"},
    {"enter_key", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, 1, "0"},
    {"enter_in_profile_name",
     [](QDialog* d) {
         auto* name = d->findChild<QComboBox*>("profile_list")->lineEdit();
         name->setFocus();
         QTest::keyClick(name, Qt::Key_Return);
     },
     1, "0"},
    {"cancel_button", [](QDialog* d) { d->findChild<QPushButton*>("cancel_button")->click(); }, 2,
     "1"},
    {"escape_key", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 2, "1"},
    {"close_box", [](QDialog* d) { d->close(); }, 2, "1"},
};
INSTANTIATE_TEST_SUITE_P(Ways, Closing, testing::ValuesIn(closing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the options server registered nothing else is looked at.
class Unregistered : public testing::TestWithParam<std::vector<std::string>> {
protected:
    // The order of these members matters: the environment variable and the working directory each
    // use the path of the directory declared just before them, and on destruction they go before
    // it does.
    testing_support::TempDir config_;
    testing_support::ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.path().string()};
    testing_support::TempDir store_;
    ScopedWorkingDirectory working_directory_{store_.path()};
};

TEST_P(Unregistered, CannotConnectWhateverTheCommandLine) {
    lang::LanguageTexts texts(store_.path());
    ModalDriver driver;
    ShownMessage message;
    driver.expect(answer_message(message));

    // "-p -p" would otherwise bring the message about wrong parameters, so getting this one shows
    // that the connection is tried before the command line is judged.
    EXPECT_EQ(run_entry(GetParam(), texts), 0);
    EXPECT_EQ(message.text, "Cannot connect to ITallowray !");
    // ... and what to do about it.
    EXPECT_NE(message.details.find("regsvr --system"), std::string::npos) << message.details;
    EXPECT_EQ(message.caption, "Settings manager");
    EXPECT_EQ(message.icon, QMessageBox::Information);
    // A failed start must leave neither a store file nor a configuration folder behind.
    EXPECT_FALSE(std::filesystem::exists(store_.path() / "PdfPrinter.ini"));
    EXPECT_FALSE(std::filesystem::exists(config_.path() / "folionic"));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Unregistered,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-p", "-p"},
                                         std::vector<std::string>{"-m", "-s", "-d"},
                                         std::vector<std::string>{"stray"}));

} // namespace
} // namespace settings_testing
