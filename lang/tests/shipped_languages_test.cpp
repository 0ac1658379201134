/*
 * Checks the language files that ship in the program's Lang folder, one run of the fixture's tests
 * per row of `shipped`. The tests look at a file from two sides: its raw bytes, read once in
 * SetUp, show bad UTF-8 and misspelt or doubled keys, while load() puts it into a temporary
 * program directory and asks LanguageTexts for the texts. Menu texts are then compared through
 * decode, fold and mnemonic, so that two entries of one menu cannot share a letter in different
 * case. A last test, outside the fixture, checks the list of names for the whole folder.
 */
#include "lang/language_texts.hpp"

#include "platform/ini_document.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lang::LanguageTexts;
using lang::TextKey;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

const fs::path shipped_folder = fs::path(FOLIONIC_BIN_DIR) / "Lang";

struct Shipped {
    const char* file;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup when it prints a test parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Shipped& s, std::ostream* os) { *os << s.file; }

const Shipped shipped[] = {
    {"French.nls", "Français"},
    {"German.nls", "Deutsch"},
    {"Russian.nls", "Русский"},
    {"Spanish.nls", "Español"},
};

// Decodes one UTF-8 sequence at `at`, or returns nullopt when it is not well formed.
std::optional<char32_t> decode(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must pass `at` below text.size(), since this byte is read before any length
    // check.
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    // Length 0 stands for a continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above; the
    // second test stops a sequence that is cut off by the end of the text.
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. The
    // bytes C3 A7 give 0x03, then (0x03 << 6) | 0x27 = 0xE7.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // `smallest` is indexed by length and refuses overlong forms: C0 80 decodes to 0, which is
    // below 0x80. Surrogates and values past 0x10FFFF are refused too.
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    // Moved only on success, so after a failure `at` still marks the start of the bad sequence.
    at += length;
    return c;
}

// Folds the capital letters of the scripts our languages use to small ones.
char32_t fold(char32_t c) {
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form; adding
    // 0x20 would turn it into the division sign.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // This Cyrillic block lies 0x50 below its small letters, not 0x20: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// The letter after the single "&" of a menu text, folded; nullopt when there is not exactly
// one mnemonic.
std::optional<char32_t> mnemonic(std::string_view text) {
    std::optional<char32_t> found;
    for (std::size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
        std::size_t next = at + 1;
        // A second "&" ends the search with nullopt, and so does one that is doubled, followed by
        // a space or last in the text. The size test must come before text[next] is read.
        if (found || next >= text.size() || text[next] == '&' || text[next] == ' ')
            return std::nullopt;
        const std::optional<char32_t> c = decode(text, next);
        if (!c)
            return std::nullopt;
        found = fold(*c);
    }
    return found;
}

// The top-level entries and the items of each menu: within one group no two texts may open
// with the same letter.
const std::vector<std::vector<TextKey>> menu_groups = {
    {TextKey::MENU_FILE, TextKey::MENU_EDIT, TextKey::MENU_VIEW, TextKey::MENU_OPTIONS,
     TextKey::MENU_HELP},
    {TextKey::MENU_FILE_ADD_FILES, TextKey::MENU_FILE_ADD_FROM_FOLDERS, TextKey::MENU_FILE_CONVERT,
     TextKey::MENU_FILE_EXIT},
    {TextKey::MENU_EDIT_MOVE_UP, TextKey::MENU_EDIT_MOVE_DOWN, TextKey::MENU_EDIT_REMOVE,
     TextKey::MENU_EDIT_REMOVE_ALL, TextKey::MENU_EDIT_SETTINGS},
    {TextKey::MENU_VIEW_PREVIEW},
    {TextKey::MENU_OPTIONS_CLEAR_AFTER},
    {TextKey::MENU_HELP_CONTENTS, TextKey::MENU_HELP_OUR_SITE, TextKey::MENU_HELP_ABOUT},
};

// Menu items that show a shortcut hint, and the end that the hint has in every language
// (function keys and letters are not translated; names of other keys are).
const std::map<TextKey, std::string_view> hinted_items = {
    {TextKey::MENU_FILE_ADD_FILES, ""},  {TextKey::MENU_FILE_ADD_FROM_FOLDERS, "+F"},
    {TextKey::MENU_FILE_CONVERT, "F5"},  {TextKey::MENU_EDIT_MOVE_UP, ""},
    {TextKey::MENU_EDIT_MOVE_DOWN, ""},  {TextKey::MENU_EDIT_REMOVE, ""},
    {TextKey::MENU_EDIT_REMOVE_ALL, ""}, {TextKey::MENU_EDIT_SETTINGS, "+P"},
    {TextKey::MENU_VIEW_PREVIEW, "+I"},  {TextKey::MENU_HELP_CONTENTS, "F1"},
};

// A new menu key has to be added to menu_groups; otherwise TextsFitTheirPlaces treats it as
// ordinary text and refuses its "&".
bool is_menu_key(TextKey key) {
    for (const auto& group : menu_groups)
        if (std::find(group.begin(), group.end(), key) != group.end())
            return true;
    return false;
}

class ShippedLanguage : public testing::TestWithParam<Shipped> {
protected:
    void SetUp() override {
        path_ = shipped_folder / GetParam().file;
        // A fatal failure in SetUp keeps the test body from running, so no test works on empty
        // content.
        if (!fs::exists(path_))
            FAIL() << "language file was not copied into the program directory: " << path_;
        content_ = read_text(path_);
    }

    // Loads the file as the programs do, from a program directory of its own.
    LanguageTexts load() const {
        // Call this at most once per test: copy_file with its default options fails when the
        // target already exists. The folder has to be there before the copy.
        fs::create_directory(program_ / "Lang");
        fs::copy_file(path_, program_ / "Lang" / GetParam().file);
        write_text(program_ / "Lang.ini",
                   std::string("[Language used]\nName=") + GetParam().name + "\n");
        return LanguageTexts(program_.path());
    }

    fs::path path_;
    std::string content_;
    TempDir program_;
};

TEST_P(ShippedLanguage, IsWellFormedUtf8) {
    for (std::size_t at = 0; at < content_.size();) {
        const std::size_t start = at;
        ASSERT_TRUE(decode(content_, at)) << "bad UTF-8 at byte " << start;
    }
}

TEST_P(ShippedLanguage, GivesEveryShownKeyOnce) {
    platform::IniDocument document;
    ASSERT_TRUE(document.load(path_));
    EXPECT_EQ(document.get("Language", "Name"), GetParam().name);

    // Entries of the section as written, so that a misspelt or doubled key shows.
    std::set<TextKey> given;
    std::string_view text = content_;
    bool in_interface = false;
    while (!text.empty()) {
        const std::string_view line = platform::trim_blanks(text.substr(0, text.find('\n')));
        text.remove_prefix(std::min(text.size(), text.find('\n') + 1));
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            in_interface = line == "[Interface]";
            continue;
        }
        if (!in_interface)
            continue;
        // Without a "=" this takes the whole line, so the trace shows the faulty line when the
        // assertion below fails.
        const std::string_view key = platform::trim_blanks(line.substr(0, line.find('=')));
        SCOPED_TRACE(key);
        ASSERT_NE(line.find('='), std::string_view::npos);
        const std::optional<TextKey> known = lang::find_text_key(key);
        ASSERT_TRUE(known) << "unknown key";
        // The set holds keys, not spellings, so "menu_file" after "MENU_FILE" also counts as given
        // twice.
        EXPECT_TRUE(given.insert(*known).second) << "key given twice";
    }

    const LanguageTexts texts = load();
    ASSERT_TRUE(texts.in_use());
    EXPECT_EQ(texts.language_in_use(), GetParam().name);
    for (const lang::TextKeyEntry& e : lang::text_keys) {
        if (!lang::is_shown(e.key))
            continue;
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(texts.text(e.key).empty());
    }
}

TEST_P(ShippedLanguage, TextsFitTheirPlaces) {
    const LanguageTexts texts = load();
    ASSERT_TRUE(texts.in_use());

    // The preview puts the page count right after this text.
    EXPECT_EQ(texts.text(TextKey::PAGES).back(), ' ');

    for (const lang::TextKeyEntry& e : lang::text_keys) {
        SCOPED_TRACE(e.name);
        const std::string& text = texts.text(e.key);
        if (!is_menu_key(e.key)) {
            EXPECT_EQ(text.find('&'), std::string::npos) << "mnemonic outside a menu";
        }
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
    }
    for (const auto& group : menu_groups) {
        // Starts empty for each group: the same letter may serve in two different menus.
        std::set<char32_t> letters;
        for (const TextKey key : group) {
            SCOPED_TRACE(lang::key_name(key));
            const std::optional<char32_t> letter = mnemonic(texts.text(key));
            // Has to be an ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(letter) << "needs exactly one mnemonic";
            EXPECT_TRUE(letters.insert(*letter).second) << "mnemonic used twice in one menu";
        }
    }
    for (const auto& [key, end] : hinted_items) {
        SCOPED_TRACE(lang::key_name(key));
        const std::string& text = texts.text(key);
        EXPECT_NE(text.find("   "), std::string::npos) << "no shortcut hint";
        EXPECT_TRUE(std::string_view(text).ends_with(end));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguage, testing::ValuesIn(shipped),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "French.nls" is cut to "French".
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

TEST(ShippedLanguages, ListedUnderTheirOwnNames) {
    TempDir program;
    // No Lang.ini is written here, unlike in load(), so no language is chosen and in_use() is
    // expected to be false.
    fs::copy(shipped_folder, program / "Lang");

    const LanguageTexts texts(program.path());

    // The comparison includes order: English first, then the rows of `shipped` as they stand
    // there.
    std::vector<std::string> want{"English"};
    for (const Shipped& s : shipped)
        want.emplace_back(s.name);
    EXPECT_EQ(texts.language_names(), want);
    EXPECT_FALSE(texts.in_use());
}

} // namespace
