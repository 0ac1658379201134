/*
 * Checks the settings manager's arguments, its launch and the path of the help file. The launch
 * test puts a shell script in the program's place in a temporary folder, starts it and compares
 * the record it leaves behind with the expected directory and arguments.
 */
#include "converter/ui/settings_launch.hpp"
#include "temp_dir.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SettingsLaunch, ArgumentsEndInTheOwnersId) {
    const QStringList expected = {"-b", "-m", "-d", "-p", "-s", "-o", "-c", "Folionic", "-h1234"};
    EXPECT_EQ(ui::settings_arguments(1234), expected);
    EXPECT_EQ(ui::settings_arguments(4194311).last(), QStringLiteral("-h4194311"));
}

TEST(SettingsLaunch, StartsTheProgramBesideUsInItsDirectory) {
    // A stand-in settings manager records where it ran and with which arguments, one a line;
    // an argument with a blank or a quote would show whether a shell took part.
    testing_support::TempDir dir;
    const std::filesystem::path record = dir / "record.txt";
    // The script writes to a .part file and renames it as its last step, so once record.txt exists
    // it is complete and the polling below cannot read half a list.
    testing_support::write_text(dir / "optwright",
                                "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                    record.string() + ".part' && mv '" + record.string() +
                                    ".part' '" + record.string() + "'\n");
    // A freshly written file lacks the execute bit, without which the script cannot be started.
    std::filesystem::permissions(dir / "optwright", std::filesystem::perms::owner_all);

    ASSERT_TRUE(ui::open_settings_manager(dir.path().string() + "/", 77));
    // The script runs as a process of its own, so wait for its file: at most 500 rounds of 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        QTest::qWait(10);
    const std::string text = testing_support::read_text(record);
    EXPECT_EQ(text, std::filesystem::canonical(dir.path()).string() +
                        "\n-b\n-m\n-d\n-p\n-s\n-o\n-c\nFolionic\n-h77\n");
}

TEST(SettingsLaunch, MissingProgramIsReportedNotThrown) {
    testing_support::TempDir dir;
    EXPECT_FALSE(ui::open_settings_manager(dir.path().string() + "/", 1));
}

TEST(HelpFile, IsNamedAfterTheProgramInItsDataFolder) {
    EXPECT_EQ(ui::help_file_path("/opt/apps/folionic", "/opt/apps/"), "/opt/apps/folionic.html");
    EXPECT_EQ(ui::help_file_path("/usr/bin/folionic", "/usr/share/folionic/"),
              "/usr/share/folionic/folionic.html");
}

} // namespace
