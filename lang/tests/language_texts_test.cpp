/*
 * Checks how LanguageTexts finds, loads and records interface languages, using real files in
 * temporary folders. Each test lays out a program folder with "Lang" and, where needed,
 * "Lang.ini", and then constructs the object, because construction is the moment when everything
 * is read. A table of cases covers file contents, separate tests cover unusable folders, and the
 * SetLanguage fixture covers writing. Whether a recorded choice took effect is checked through a
 * second object, since an existing one keeps its loaded texts.
 */
#include "lang/language_texts.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lang::LanguageTexts;
using lang::TextKey;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Both arguments go in verbatim, so the interface lines must bring their own line ends.
std::string language_file(std::string_view name, std::string_view interface_lines) {
    std::string text = "[Language]\nName=";
    text += name;
    text += "\n[Interface]\n";
    text += interface_lines;
    return text;
}

// Bytes as a damaged or foreign file holds them: NULs, stray UTF-8 continuation bytes and
// brackets, without a single section header.
std::string binary_bytes() {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(/*seed=*/7);
    std::string bytes(4096, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() % 256);
        // Without an opening bracket no section can start, so the file yields neither a name nor
        // texts.
        if (c == '[')
            c = '\0';
    }
    return bytes;
}

// A file over the size limit whose head is a perfectly good language file.
std::string huge_file() {
    // The padding line is 58 bytes long, so 20,000 of them make 1,160,000 bytes, past the limit of
    // 1,048,576. Because the head is valid, the name "Huge" would show up if the size check were
    // dropped.
    return language_file("Huge", "CANCEL=Riesig\n") +
           repeat("; padding padding padding padding padding padding padding\n", 20'000);
}

struct NlsFile {
    std::string file_name;
    std::string text;
};

// One layout of the program folder and what construction must make of it. The expected texts are a
// selection, not the full table; a key listed with an empty text must read back empty.
struct LoadCase {
    const char* name;
    std::vector<NlsFile> files;          // written in this order
    std::optional<std::string> lang_ini; // the whole "Lang.ini", when there is one
    std::vector<std::string> want_names; // after "English"
    std::string want_in_use_name;
    bool want_in_use;
    std::vector<std::pair<TextKey, std::string>> want_texts;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Has to stay above the case table, which copies it while the globals of this file are initialised
// in order of definition.
const NlsFile german{"German.nls", language_file("Deutsch", "CANCEL=Abbrechen\nWARNING=Warnung\n")};

// An empty name still writes the key, which differs from having no settings file but must also end
// in English.
std::string recorded(std::string_view name) {
    return "[Language used]\nName=" + std::string(name) + "\n";
}

// Some expectations rest on details of the lookup. "a.nls" wins over "b.nls" although it is
// written second, because files are sorted by name; "UPPER.NLS" precedes "alpha.nls" because
// capitals sort first bytewise. A file called "eNGLISH" would match exactly, but the caseless
// comparison with the built-in name comes earlier and stops the load. The Cyrillic letter takes
// two bytes, so 299 of them are 598 bytes, which shows that characters are counted. The 10,000 and
// 5,000 letter names match only because both are cut to 299.
const LoadCase load_cases[] = {
    {"NoSettingsFileMeansEnglish", {german}, std::nullopt, {"Deutsch"}, "English", false, {}},
    {"RecordedLanguageLoads",
     {german},
     recorded("Deutsch"),
     {"Deutsch"},
     "Deutsch",
     true,
     {{TextKey::CANCEL, "Abbrechen"}, {TextKey::WARNING, "Warnung"}}},
    {"EnglishInAnyCaseLoadsNothing",
     {{"English.nls", language_file("eNGLISH", "CANCEL=Never\n")}},
     recorded("eNGLISH"),
     {"eNGLISH"},
     "eNGLISH",
     false,
     {}},
    {"CaseOnlyMatchLoadsNothing", {german}, recorded("deutsch"), {"Deutsch"}, "deutsch", false, {}},
    {"UnknownNameLoadsNothing", {german}, recorded("Klingon"), {"Deutsch"}, "Klingon", false, {}},
    {"EmptyRecordedNameMeansEnglish",
     {{"Nameless.nls", "[Interface]\nCANCEL=Namenlos\n"}},
     recorded(""),
     {""},
     "English",
     false,
     {}},
    {"MissingNameGivesEmptyName",
     {german, {"Nameless.nls", "[Interface]\nCANCEL=Namenlos\n"}},
     recorded("Deutsch"),
     {"Deutsch", ""},
     "Deutsch",
     true,
     {{TextKey::CANCEL, "Abbrechen"}}},
    {"SameDisplayNameFirstListedWins",
     {{"b.nls", language_file("Deutsch", "CANCEL=Zweite\n")},
      {"a.nls", language_file("Deutsch", "CANCEL=Erste\n")}},
     recorded("Deutsch"),
     {"Deutsch", "Deutsch"},
     "Deutsch",
     true,
     {{TextKey::CANCEL, "Erste"}}},
    {"ListedByFileNameOnlyNlsFiles",
     {{"zulu.nls", language_file("Zulu", "")},
      {"readme.txt", language_file("Text", "")},
      {"mike.nls", language_file("Mike", "")},
      {"alpha.nls", language_file("Alpha", "")},
      {"UPPER.NLS", language_file("Upper", "")},
      {"backup.nls~", language_file("Backup", "")}},
     std::nullopt,
     {"Upper", "Alpha", "Mike", "Zulu"},
     "English",
     false,
     {}},
    {"NewlineMarkersBecomeLineBreaks",
     {{"x.nls", language_file("X", "CANCEL=ZweiNEWLINEZeilen\n"
                                   "WARNING=EinsNEWLINENEWLINEDrei\n"
                                   "QUESTION=NEWLINE\n")}},
     recorded("X"),
     {"X"},
     "X",
     true,
     {{TextKey::CANCEL, "Zwei\nZeilen"},
      {TextKey::WARNING, "Eins\n\nDrei"},
      {TextKey::QUESTION, "\n"}}},
    {"PartialFileLeavesOtherTextsEmpty",
     {{"x.nls", language_file("X", "MENU_FILE=&Datei\nMENU_EDIT=\n")}},
     recorded("X"),
     {"X"},
     "X",
     true,
     {{TextKey::MENU_FILE, "&Datei"}, {TextKey::MENU_EDIT, ""}, {TextKey::CANCEL, ""}}},
    {"NamesMatchWithoutCaseAndBlanks",
     {{"x.nls", "[language]\n  name =  X  \n[INTERFACE]\ncancel = Abbrechen \n"}},
     "[LANGUAGE USED]\nNAME = X\n",
     {"X"},
     "X",
     true,
     {{TextKey::CANCEL, "Abbrechen"}}},
    {"QuotesKeepTrailingBlank",
     {{"x.nls", language_file("X", "PAGES=\"Seiten: \"\n")}},
     recorded("X"),
     {"X"},
     "X",
     true,
     {{TextKey::PAGES, "Seiten: "}}},
    {"ByteOrderMarkAndCrLf",
     {{"x.nls", "\xEF\xBB\xBF[Language]\r\nName=X\r\n[Interface]\r\nCANCEL=Abbrechen\r\n"}},
     "\xEF\xBB\xBF[Language used]\r\nName=X\r\n",
     {"X"},
     "X",
     true,
     {{TextKey::CANCEL, "Abbrechen"}}},
    {"LongTextCutAt299Characters",
     {{"x.nls", language_file("X", "CANCEL=" + repeat("x", 10'000) +
                                       "\nWARNING=" + repeat("ж", 10'000) + "\n")}},
     recorded("X"),
     {"X"},
     "X",
     true,
     {{TextKey::CANCEL, repeat("x", 299)}, {TextKey::WARNING, repeat("ж", 299)}}},
    {"LongNamesAreCutAlike",
     {{"x.nls", language_file(repeat("n", 10'000), "CANCEL=Lang\n")}},
     recorded(repeat("n", 5'000)),
     {repeat("n", 299)},
     repeat("n", 299),
     true,
     {{TextKey::CANCEL, "Lang"}}},
    {"FileWithoutInterfaceLoadsNothing",
     {{"x.nls", "[Language]\nName=Leer\n"}},
     recorded("Leer"),
     {"Leer"},
     "Leer",
     false,
     {}},
    {"BinaryFileHasNoName",
     {{"Binary.nls", binary_bytes()}, german},
     recorded("Deutsch"),
     {"", "Deutsch"},
     "Deutsch",
     true,
     {{TextKey::CANCEL, "Abbrechen"}}},
    {"HugeFileIsNotRead", {{"huge.nls", huge_file()}}, recorded("Huge"), {""}, "Huge", false, {}},
    {"BinarySettingsFileMeansEnglish", {german}, binary_bytes(), {"Deutsch"}, "English", false, {}},
};

class LanguageLoad : public testing::TestWithParam<LoadCase> {};

// Builds the folder a case describes, constructs the texts once and compares the listing, the
// recorded name and the loaded texts.
TEST_P(LanguageLoad, FindsNamesAndTexts) {
    const LoadCase& c = GetParam();
    TempDir program;
    fs::create_directory(program / "Lang");
    for (const NlsFile& file : c.files)
        write_text(program / "Lang" / file.file_name, file.text);
    // A case without settings leaves the file absent rather than empty.
    if (c.lang_ini)
        write_text(program / "Lang.ini", *c.lang_ini);

    // Must follow all the writes, as files added later would go unnoticed.
    const LanguageTexts texts(program.path());

    std::vector<std::string> want_names{"English"};
    want_names.insert(want_names.end(), c.want_names.begin(), c.want_names.end());
    EXPECT_EQ(texts.language_names(), want_names);
    // Fatal on a mismatch, because the loop below indexes the list by the expected count.
    ASSERT_EQ(texts.language_files().size(), c.want_names.size());
    for (std::size_t i = 0; i < c.want_names.size(); ++i) {
        EXPECT_EQ(texts.language_files()[i].name, c.want_names[i]);
        EXPECT_EQ(texts.language_files()[i].path.parent_path(), program / "Lang");
    }
    EXPECT_EQ(texts.language_in_use(), c.want_in_use_name);
    EXPECT_EQ(texts.in_use(), c.want_in_use);
    // A load makes an entry for every key, even those the file lacks, and no load makes none.
    // Since text() returns an empty string in both situations, only the size tells them apart.
    EXPECT_EQ(texts.texts().size(), c.want_in_use ? lang::text_key_count : 0U);
    for (const auto& [key, want] : c.want_texts) {
        SCOPED_TRACE(lang::key_name(key));
        EXPECT_EQ(texts.text(key), want);
    }
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, LanguageLoad, testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// States of the "Lang" folder in which no language can be listed: each leaves English alone.
TEST(LanguageFolder, UnusableFolderMeansEnglish) {
    struct FolderCase {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*make)(const fs::path& folder);
    };
    // The first two cases make opening the directory fail. In the third it opens, and the entries
    // carry the right extension, so only the check for regular files keeps them out.
    const FolderCase cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a file", [](const fs::path& folder) { write_text(folder, "[Language]\nName=X\n"); }},
        {"holding only folders and a pipe",
         [](const fs::path& folder) {
             // Creates "Lang" itself as well, which the pipe on the next line needs.
             fs::create_directories(folder / "folder.nls");
             // Opening a pipe that has no writer blocks, so a reader that tried it would hang this
             // test instead of failing it.
             ASSERT_EQ(::mkfifo((folder / "pipe.nls").c_str(), 0600), 0);
         }},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir program;
        c.make(program / "Lang");
        // Records a language, so that staying English comes from the folder and not from a missing
        // choice.
        write_text(program / "Lang.ini", recorded("X"));

        const LanguageTexts texts(program.path());

        EXPECT_EQ(texts.language_names(), std::vector<std::string>{"English"});
        EXPECT_FALSE(texts.in_use());
        // The recorded name is kept even though nothing was loaded for it; in_use() is what tells
        // the two situations apart.
        EXPECT_EQ(texts.language_in_use(), "X");
    }
}

TEST(LanguageFolder, UnreadableFolderMeansEnglish) {
    // The super-user can list the folder whatever its mode, and the German file would then load.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir program;
    fs::create_directory(program / "Lang");
    write_text(program / "Lang" / "German.nls", german.text);
    write_text(program / "Lang.ini", recorded("Deutsch"));
    // Taken away last, because the file could not be written into a closed folder.
    fs::permissions(program / "Lang", fs::perms::none);

    const LanguageTexts texts(program.path());

    // Given back as soon as construction is done: the checks need only what is in memory, and a
    // folder without permissions cannot be emptied.
    fs::permissions(program / "Lang", fs::perms::owner_all);
    EXPECT_EQ(texts.language_names(), std::vector<std::string>{"English"});
    EXPECT_FALSE(texts.in_use());
}

// Compares two objects on the same folder, one made before a language is recorded and one after.
TEST(LanguageTexts, ShowsEnglishUntilALanguageIsInUse) {
    TempDir program;
    fs::create_directory(program / "Lang");
    write_text(program / "Lang" / "German.nls", german.text);

    const LanguageTexts english(program.path());
    EXPECT_EQ(english.display_text(TextKey::CANCEL), "Cancel");
    EXPECT_EQ(english.display_text(TextKey::MENU_FILE_CONVERT), "Convert to PDF...        F5");
    // text() gives only loaded texts, so it is empty here while display_text() supplies the
    // built-in one.
    EXPECT_EQ(english.text(TextKey::CANCEL), "");

    write_text(program / "Lang.ini", recorded("Deutsch"));
    // A new object is needed, because the first never looks at the settings again.
    const LanguageTexts german_texts(program.path());
    EXPECT_EQ(german_texts.display_text(TextKey::CANCEL), "Abbrechen");
    // No fall-back to English per key: a key the file lacks shows empty.
    EXPECT_EQ(german_texts.display_text(TextKey::MENU_FILE), "");
}

// Offers two loadable languages but writes no "Lang.ini"; each test decides what the settings hold
// beforehand.
class SetLanguage : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(program_ / "Lang");
        write_text(program_ / "Lang" / "German.nls", german.text);
        write_text(program_ / "Lang" / "French.nls", language_file("Français", "CANCEL=Annuler\n"));
    }

    // GoogleTest makes a new fixture object for each test, so no test sees the settings another
    // one wrote.
    TempDir program_;
};

TEST_F(SetLanguage, RecordsNameAndChangesNothingLoaded) {
    // The comment and the foreign section are there to prove that saving changes one value and
    // keeps the rest.
    write_text(program_ / "Lang.ini", "; chosen by hand\n[Other]\nKey=1\n" + recorded("Deutsch"));
    LanguageTexts texts(program_.path());
    // Without a loaded language, the later check that the texts stay German would mean nothing.
    ASSERT_TRUE(texts.in_use());

    EXPECT_TRUE(texts.set_language("Français"));

    EXPECT_EQ(texts.language_in_use(), "Français");
    EXPECT_TRUE(texts.in_use());
    EXPECT_EQ(texts.text(TextKey::CANCEL), "Abbrechen");
    // The whole file is compared, so a lost comment, a moved section or a second "Name" line would
    // fail.
    EXPECT_EQ(read_text(program_ / "Lang.ini"),
              "; chosen by hand\n[Other]\nKey=1\n[Language used]\nName=Français\n");
    // Only a fresh object picks up the French file, which shows that the written record can be
    // loaded.
    EXPECT_EQ(LanguageTexts(program_.path()).text(TextKey::CANCEL), "Annuler");
}

// The name is already English by default, yet the call must still create the file, so there is no
// shortcut for an equal name.
TEST_F(SetLanguage, WritesEvenAnUnchangedName) {
    LanguageTexts texts(program_.path());
    ASSERT_EQ(texts.language_in_use(), "English");

    EXPECT_TRUE(texts.set_language("English"));

    EXPECT_EQ(read_text(program_ / "Lang.ini"), recorded("English"));
}

// A name in matching quotes would lose them on reading, so 'x' is stored as "'x'" and reading
// strips only the outer pair. A name with a line break ends there: "Eins\r\nName=Zwei" is cut at
// the carriage return, and the rest cannot become a line of its own in the file.
TEST_F(SetLanguage, NameReadsBackAsGiven) {
    const std::pair<std::string, std::string> cases[] = {
        {"Deutsch", "Deutsch"},
        {"Русский", "Русский"},
        {"\"Zitat\"", "\"Zitat\""},
        {"'x'", "'x'"},
        {"Eins\n[Language used]\nName=Zwei", "Eins"},
        {"Eins\r\nName=Zwei", "Eins"},
    };
    for (const auto& [given, want] : cases) {
        SCOPED_TRACE(given);
        // All cases share one folder, so each object starts from the name the case before recorded
        // and must replace it.
        LanguageTexts texts(program_.path());
        EXPECT_TRUE(texts.set_language(given));
        EXPECT_EQ(texts.language_in_use(), want);
        // The check above sees the name in memory; this one reads it back from the file.
        EXPECT_EQ(LanguageTexts(program_.path()).language_in_use(), want);
    }
}

TEST_F(SetLanguage, UnreadableSettingsFileIsKept) {
    // A folder where the file should be can be neither read nor replaced.
    fs::create_directory(program_ / "Lang.ini");
    // Gives the last check something to find if the folder was left alone.
    write_text(program_ / "Lang.ini" / "inside", "kept");
    LanguageTexts texts(program_.path());

    // The path exists but is no regular file, so the call gives up before it saves anything.
    EXPECT_FALSE(texts.set_language("Deutsch"));

    // The name in memory is set before the file is touched, so it changes even when recording
    // fails.
    EXPECT_EQ(texts.language_in_use(), "Deutsch");
    EXPECT_EQ(read_text(program_ / "Lang.ini" / "inside"), "kept");
}

TEST_F(SetLanguage, UnwritableFolderKeepsOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    write_text(program_ / "Lang.ini", recorded("Deutsch"));
    LanguageTexts texts(program_.path());
    // Reading and entering stay allowed, so the old settings still load and it is the saving that
    // fails.
    fs::permissions(program_.path(), fs::perms::owner_read | fs::perms::owner_exec);

    // The result is held until the permissions are back, so that the checks run on an accessible
    // folder.
    const bool written = texts.set_language("Français");

    fs::permissions(program_.path(), fs::perms::owner_all);
    EXPECT_FALSE(written);
    // The old record must survive whole, neither emptied nor half written.
    EXPECT_EQ(read_text(program_ / "Lang.ini"), recorded("Deutsch"));
}

} // namespace
