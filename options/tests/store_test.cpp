// The profile store file as the real server reads and writes it.
#include "options/password_cipher.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace options_test {
namespace {

using namespace std::string_literals;
using testing_support::read_text;
using testing_support::write_text;

// The checks fall into two moments. Making the object writes the header count and Profile0 at
// once, while Last used and the Printer settings section are not in the file yet; they are there
// after the release at the end of the inner block.
TEST_F(ServerTest, MissingStoreIsCreatedWithTheDefaultProfile) {
    ASSERT_FALSE(std::filesystem::exists(store()));
    {
        auto object = make();
        ASSERT_TRUE(object);
        EXPECT_EQ(stored("Header", "ProfilesCount"), "1");
        EXPECT_EQ(stored("Profile0", "Name"), "<default>");
        EXPECT_FALSE(has_section("Printer settings"));
        EXPECT_EQ(stored("Header", "Last used"), std::nullopt);
    }
    // An empty expected value still demands that the key is in the file: stored gives nullopt for
    // a missing key, which does not equal an empty string.
    const std::pair<const char*, const char*> profile0[] = {
        {"Compression", "1"},
        {"Page layout", "1"},
        {"PDF version", "0"},
        {"Page mode", "0"},
        {"Key length", "0"},
        {"BW Compression", "2"},
        {"Color image compression", "0"},
        {"Pdf protection enabled", "N"},
        {"Enable printing", "N"},
        {"URL autodetection", "Y"},
        {"Use bookmarks", "N"},
        {"User password", ""},
        {"Title", ""},
    };
    for (const auto& [key, value] : profile0) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stored("Profile0", key), value);
    }
    const std::tuple<const char*, const char*, const char*> store_wide[] = {
        {"Header", "Last used", "0"},
        {"Printer settings", "Target file", ""},
        {"Printer settings", "Show error messages", "Y"},
        {"Printer settings", "Silent mode", "Y"},
        {"Printer settings", "Create directory if not exist", "Y"},
        {"Printer settings", "Overwrite file if exist", "N"},
        {"Printer settings", "Using target file", "Y"},
        {"Raster parameters", "Jpeg compression", "40"},
        {"Raster parameters", "TIFF colormode", "24"},
        {"Raster parameters", "TIFF is multipage", "N"},
        {"Raster parameters", "BMP colormode", "24"},
        {"Raster parameters", "PNG colormode", "24"},
        {"Raster parameters", "Jpeg grayscale", "N"},
    };
    for (const auto& [section, key, value] : store_wide) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stored(section, key), value);
    }
}

// --- Stores as found on disk, damaged ones included ---

struct OpenCase {
    const char* name;
    // A std::string and not a C string, since one case holds zero bytes that would end a C string
    // early.
    std::string text;
    std::string count;        // GetProfilesCount after opening
    std::string actual;       // GetActual
    std::string current_name; // GetCurrentProfileName
    std::string title;        // Title of the current options
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

// Sections are numbered from 0, so Last used=1 selects Profile1: opening this text gives two
// profiles, with scans as the current one and "one" as its title.
const std::string two_profiles = "[Header]\nProfilesCount=2\nLast used=1\n"
                                 "[Profile0]\nName=<default>\nTitle=zero\n"
                                 "[Profile1]\nName=scans\nTitle=one\n";

// The header is checked against the sections. With a count of 4, Profile0 to Profile3 are
// candidates; Profile2 is missing, so three profiles remain, and Last used=3, which meant section
// Profile3, becomes index 2. Profile4 lies past the count and Profile02 is not how a section
// number is spelled, so neither is taken. A Last used that points to no loaded profile, such as 7,
// -3 or a missing section, falls back to 0.
std::vector<OpenCase> open_cases() {
    // A count that is zero, negative or missing, or a first profile not named exactly <default>,
    // gives one fresh default profile; the empty title in such rows shows that Title=zero was not
    // taken over. In BinaryBytes the s suffix keeps the zero bytes in the string, and the title
    // ends at the first of them. That literal is split in front of "after", because its a would
    // otherwise be read as another hex digit of the escape.
    return {
        {"Valid", two_profiles, "2", "1", "scans", "one"},
        {"SectionsOutOfOrder",
         "[Profile1]\nTitle=one\nName=scans\n[Raster parameters]\n[Profile0]\nName=<default>\n"
         "[Header]\nLast used=1\nProfilesCount=2\n",
         "2", "1", "scans", "one"},
        {"NamesInOtherCase",
         "[HEADER]\nprofilescount=2\nLAST USED=1\n[profile0]\nname=<default>\n"
         "[PROFILE1]\nNAME=scans\ntitle=one\n",
         "2", "1", "scans", "one"},
        {"LastUsedPastTheEnd",
         "[Header]\nProfilesCount=2\nLast used=7\n[Profile0]\n"
         "Name=<default>\nTitle=zero\n[Profile1]\nName=x\n",
         "2", "0", "<default>", "zero"},
        {"LastUsedNegative",
         "[Header]\nProfilesCount=2\nLast used=-3\n[Profile0]\n"
         "Name=<default>\nTitle=zero\n[Profile1]\nName=x\n",
         "2", "0", "<default>", "zero"},
        {"CountZero", "[Header]\nProfilesCount=0\n[Profile0]\nName=<default>\nTitle=zero\n", "1",
         "0", "<default>", ""},
        {"CountNegative", "[Header]\nProfilesCount=-5\n[Profile0]\nName=<default>\nTitle=z\n", "1",
         "0", "<default>", ""},
        {"CountMissing", "[Profile0]\nName=<default>\nTitle=zero\n", "1", "0", "<default>", ""},
        {"DefaultRenamed",
         "[Header]\nProfilesCount=2\nLast used=1\n[Profile0]\nName=Default\n"
         "Title=zero\n[Profile1]\nName=scans\n",
         "1", "0", "<default>", ""},
        {"DefaultNameInOtherCase", "[Header]\nProfilesCount=1\n[Profile0]\nName=<DEFAULT>\n", "1",
         "0", "<default>", ""},
        // Only sections that exist are profiles: a damaged count makes up none.
        {"CountedSectionMissing",
         "[Header]\nProfilesCount=3\nLast used=2\n[Profile0]\n"
         "Name=<default>\n",
         "1", "0", "<default>", ""},
        {"CountHuge", "[Header]\nProfilesCount=2147483647\n[Profile0]\nName=<default>\n", "1", "0",
         "<default>", ""},
        {"CountDamaged",
         "[Header]\nProfilesCount=99999\nLast used=1\n[Profile0]\nName=<default>\n"
         "[Profile1]\nName=scans\nTitle=one\n",
         "2", "1", "scans", "one"},
        {"SectionMissingInTheMiddle",
         "[Header]\nProfilesCount=4\nLast used=3\n[Profile0]\nName=<default>\n"
         "[Profile1]\nName=a\n[Profile3]\nName=c\nTitle=three\n[Profile4]\nName=uncounted\n"
         "[Profile02]\nName=not a profile section\n",
         "3", "2", "c", "three"},
        {"BinaryBytes",
         "\x00\xff\xfe[Header\x01]\n\x7f\x80=\x00\n[Header]\nProfilesCount=1\n"
         "[Profile0]\nName=<default>\nTitle=bin\x01\x02\x00"
         "after\n"s,
         "1", "0", "<default>", "bin\x01\x02"},
        {"NotAnIniFileAtAll", std::string(4096, '\xC3'), "1", "0", "<default>", ""},
    };
}

class OpenStore : public ServerTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenStore, OpensWithoutFailing) {
    const OpenCase& c = GetParam();
    write_text(store(), c.text);
    auto object = make();
    ASSERT_TRUE(object);
    EXPECT_EQ(get(object.get(), "GetProfilesCount"), c.count);
    EXPECT_EQ(get(object.get(), "GetActual"), c.actual);
    EXPECT_EQ(get(object.get(), "GetCurrentProfileName"), c.current_name);
    EXPECT_EQ(get(object.get(), "Title"), c.title);
}

INSTANTIATE_TEST_SUITE_P(Stores, OpenStore, testing::ValuesIn(open_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, ResetKeepsUncountedSectionsAndForeignLines) {
    // Profile0 is called Default and not <default>, which makes opening fall back to a single
    // default profile; the old title goes, but the other sections and the comment line stay.
    write_text(store(), "; kept comment\n[Header]\nProfilesCount=2\n[Profile0]\nName=Default\n"
                        "Title=old\n[Profile1]\nName=scans\n[Mine]\nkey=value\n");
    make().reset();
    EXPECT_EQ(stored("Header", "ProfilesCount"), "1");
    EXPECT_EQ(stored("Profile0", "Name"), "<default>");
    EXPECT_EQ(stored("Profile0", "Title"), "");
    EXPECT_EQ(stored("Profile1", "Name"), "scans"); // no longer counted, still there
    EXPECT_EQ(stored("Mine", "key"), "value");
    EXPECT_EQ(read_text(store()).rfind("; kept comment\n", 0), 0u);
}

TEST_F(ServerTest, HugeStoreOpensAndSaves) {
    {
        std::ofstream out(store(), std::ios::binary);
        out << "[Header]\nProfilesCount=2\n[Profile0]\nName=<default>\n[Profile1]\nName=big\n";
        const std::string junk(1000, 'j');
        for (int i = 0; i < 2000; ++i)
            out << "[Junk" << i << "]\n" << junk << "=" << junk << "\n";
    }
    auto object = make();
    ASSERT_TRUE(object);
    EXPECT_EQ(get(object.get(), "GetProfileName", args(std::int16_t{1})), "big");
    ASSERT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{1})), com::S_OK);
    // Read while the object is still alive: RemoveProfile saves at once and does not wait for the
    // release.
    EXPECT_EQ(stored("Header", "ProfilesCount"), "1");
    EXPECT_TRUE(has_section("Junk1999"));
}

TEST_F(ServerTest, DamagedCountIsWrittenBackAsTheProfilesThereAre) {
    // The count covers both sections, but number 1 is missing, so Profile2 loads as index 1.
    // Saving numbers the profiles without gaps: scans moves to Profile1, and the old Profile2
    // section goes.
    write_text(store(), "[Header]\nProfilesCount=99999\n[Profile0]\nName=<default>\n"
                        "[Profile2]\nName=scans\n");
    {
        auto object = make();
        ASSERT_TRUE(object);
        EXPECT_EQ(get(object.get(), "GetProfilesCount"), "2");
        EXPECT_EQ(get(object.get(), "GetProfileName", args(std::int16_t{1})), "scans");
    }
    EXPECT_EQ(stored("Header", "ProfilesCount"), "2");
    EXPECT_EQ(stored("Profile1", "Name"), "scans");
    EXPECT_FALSE(has_section("Profile2"));
    EXPECT_LT(std::filesystem::file_size(store()), 4096u);
}

// --- Several objects on one store ---

TEST_F(ServerTest, ReleaseKeepsWhatOthersSavedMeanwhile) {
    write_text(store(), two_profiles);
    auto early = make();
    ASSERT_EQ(put(early.get(), "TargetDir", "/mine"), com::S_OK);
    {
        auto other = make();
        // The added profile becomes the current one, which is why the title set next ends up in
        // Profile2 through UpdateProfile, and why Last used becomes 2.
        ASSERT_EQ(call(other.get(), "AddProfile", args("added meanwhile")), com::S_OK);
        ASSERT_EQ(put(other.get(), "Title", "changed meanwhile"), com::S_OK);
        ASSERT_EQ(call(other.get(), "UpdateProfile"), com::S_OK);
        ASSERT_EQ(put(other.get(), "JPEG_COMPRESSION", 77), com::S_OK);
    }
    // early was made when the store had two profiles, so its view is out of date by now. Its
    // release must add its own change, the target directory, to the file as it stands; writing
    // back its whole state would set the count to 2 again and lose the added profile.
    early.reset();
    EXPECT_EQ(stored("Header", "ProfilesCount"), "3");
    EXPECT_EQ(stored("Profile2", "Name"), "added meanwhile");
    EXPECT_EQ(stored("Profile2", "Title"), "changed meanwhile");
    EXPECT_EQ(stored("Raster parameters", "Jpeg compression"), "77");
    EXPECT_EQ(stored("Printer settings", "Target directory"), "/mine");
    EXPECT_EQ(stored("Header", "Last used"), "2");
}

TEST_F(ServerTest, ProfilesAddedAndRemovedByOthersAreMergedByName) {
    write_text(store(), "[Header]\nProfilesCount=4\nLast used=0\n[Profile0]\nName=<default>\n"
                        "[Profile1]\nName=a\n[Profile2]\nName=b\n[Profile3]\nName=c\n"
                        "Title=see\n");
    auto mine = make();
    {
        auto other = make();
        ASSERT_EQ(call(other.get(), "RemoveProfileWithName", args("a")), com::S_OK);
    }
    // The two lists differ here: the file now holds <default>, b and c, while mine was made when a
    // was still there and b had index 2. Removing index 2 from the file would take c, so the
    // removal has to go by name, leaving <default> and c.
    ASSERT_EQ(call(mine.get(), "RemoveProfileWithName", args("b")), com::S_OK);
    EXPECT_EQ(get(mine.get(), "GetProfilesCount"), "2");
    EXPECT_EQ(get(mine.get(), "GetProfileName", args(std::int16_t{1})), "c");
    mine.reset();
    EXPECT_EQ(stored("Header", "ProfilesCount"), "2");
    EXPECT_EQ(stored("Profile1", "Name"), "c");
    EXPECT_EQ(stored("Profile1", "Title"), "see");
    // Two removals leave two sections fewer: c has moved from Profile3 to Profile1 with its title,
    // and the numbers 2 and 3 must not linger.
    EXPECT_FALSE(has_section("Profile2"));
    EXPECT_FALSE(has_section("Profile3"));
}

// A save that would write the store as it stands leaves the file alone (no rewrite, no flush
// to disk): a conversion run chooses its profile and releases its object without changing
// anything. A save that changes something still writes.
TEST_F(ServerTest, SaveThatChangesNothingLeavesTheFileAsItIs) {
    write_text(store(), two_profiles);
    make().reset(); // the first release adds the store-wide sections
    // A save that puts a new file in place gives the path another inode number even when the text
    // is the same, so comparing the text alone would miss a needless rewrite.
    const auto file_id = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(store().c_str(), &info), 0);
        return info.st_ino;
    };
    const auto written = file_id();
    const std::string text = read_text(store());
    {
        auto object = make();
        ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{1})), com::S_OK);
        ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{1})), com::S_OK);
    }
    EXPECT_EQ(file_id(), written);
    EXPECT_EQ(read_text(store()), text);
    {
        auto object = make();
        // 0 differs from the stored 1, so this save has to write. The changed inode number below
        // also confirms that a save replaces the file, which the check above relies on.
        ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{0})), com::S_OK);
    }
    EXPECT_NE(file_id(), written);
    EXPECT_EQ(stored("Header", "Last used"), "0");
}

// The store holds passwords: a new one is its owner's alone, whatever the umask; an existing
// one keeps the mode it has.
TEST_F(ServerTest, StoreIsCreatedForItsOwnerOnly) {
    // Mask 077 alone would cut a mode of 0666 down to 0600, but 022 would leave 0644 and 0 would
    // leave 0666, so the last two rounds pass only if the store sets the narrow mode itself.
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(store());
        const mode_t old_mask = ::umask(mask);
        make().reset();
        ::umask(old_mask);
        EXPECT_EQ(std::filesystem::status(store()).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::filesystem::permissions(store(), std::filesystem::perms(0640));
    {
        auto object = make();
        // Adding a profile changes the store, so the file is written again, and the result has to
        // carry mode 0640 instead of the 0600 of a new store.
        ASSERT_EQ(call(object.get(), "AddProfile", args("kept mode")), com::S_OK);
    }
    EXPECT_EQ(std::filesystem::status(store()).permissions(), std::filesystem::perms(0640));
}

// --- Value encodings ---

struct FlagTextCase {
    const char* name;
    // The same text goes into both flags, whose defaults are opposite: if the two results agree,
    // the text decided; if they differ, each flag fell back to its default.
    const char* stored;
    const char* profile_flag; // "Use bookmarks", default N
    const char* store_flag;   // "Silent mode", default Y
};

void PrintTo(const FlagTextCase& c, std::ostream* out) { *out << c.name; }

// After blanks and quotes are taken off, a leading y, t or 1 means yes and n, f or 0 means no, in
// capitals or small letters. 17 gives yes by its 1, while maybe, 2 and an empty value decide
// nothing, which leaves 0 for the first flag and 1 for the second.
const FlagTextCase flag_text_cases[] = {
    {"Yes", "Yes", "1", "1"},  {"SmallY", "y", "1", "1"},      {"True", "True", "1", "1"},
    {"SmallT", "t", "1", "1"}, {"Digit1", "17", "1", "1"},     {"No", "No", "0", "0"},
    {"SmallN", "n", "0", "0"}, {"False", "False", "0", "0"},   {"SmallF", "f", "0", "0"},
    {"Digit0", "0", "0", "0"}, {"Other", "maybe", "0", "1"},   {"Digit2", "2", "0", "1"},
    {"Empty", "", "0", "1"},   {"Blanks", "   Y  ", "1", "1"}, {"Quoted", "\"N\"", "0", "0"},
};

class FlagText : public ServerTest, public testing::WithParamInterface<FlagTextCase> {};

TEST_P(FlagText, FirstCharacterDecides) {
    const FlagTextCase& c = GetParam();
    write_text(store(), std::string("[Header]\nProfilesCount=1\n[Profile0]\nName=<default>\n"
                                    "Use bookmarks=") +
                            c.stored + "\n[Printer settings]\nSilent mode=" + c.stored + "\n");
    auto object = make();
    EXPECT_EQ(get(object.get(), "UseBookmarks"), c.profile_flag);
    EXPECT_EQ(get(object.get(), "SilentMode"), c.store_flag);
}

INSTANTIATE_TEST_SUITE_P(Texts, FlagText, testing::ValuesIn(flag_text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, IntegersReadTheirLeadingNumber) {
    // Reading stops at the first character that does not belong to the number: 1x gives 1, "3
    // columns" gives 3, and junk, with no digits, gives 0. An empty value gives a default instead,
    // 24 for BMP colormode. The last number does not fit in 64 bits either, so it has to be
    // limited while it is parsed, not only when it is narrowed to 16 bits.
    write_text(store(), "[Header]\nProfilesCount=1x\n[Profile0]\nName=<default>\n"
                        "Page layout=3 columns\nPage mode=junk\nCompression=\n"
                        "[Raster parameters]\nJpeg compression=+99\nTIFF colormode=100000\n"
                        "BMP colormode=\nPNG colormode=-99999999999999999999\n");
    auto object = make();
    EXPECT_EQ(get(object.get(), "GetProfilesCount"), "1");
    EXPECT_EQ(get(object.get(), "Layout"), "3");
    EXPECT_EQ(get(object.get(), "Mode"), "0");
    EXPECT_EQ(get(object.get(), "Compression"), "0"); // empty: the profile-section default
    EXPECT_EQ(get(object.get(), "JPEG_COMPRESSION"), "99");
    EXPECT_EQ(get(object.get(), "TIFF_COLORMODE"), "32767"); // loaded as it stands, clamped
    EXPECT_EQ(get(object.get(), "BMP_COLORMODE"), "24");
    EXPECT_EQ(get(object.get(), "PNG_COLORMODE"), "-32768"); // saturates, never wraps
}

TEST_F(ServerTest, LongTextsComeBackCutTo1023Characters) {
    const std::string ascii(1100, 'a');
    std::string accented;
    // Each round adds one character of two bytes, so this text tells a limit counted in characters
    // from one counted in bytes.
    for (int i = 0; i < 1100; ++i)
        accented += "\xC3\xA9";
    {
        auto object = make();
        ASSERT_EQ(put(object.get(), "Title", ascii), com::S_OK);
        ASSERT_EQ(put(object.get(), "Author", accented), com::S_OK);
        EXPECT_EQ(get(object.get(), "Title"), ascii); // as given until it passes the store
        ASSERT_EQ(call(object.get(), "AddProfile", args("long")), com::S_OK);
    }
    EXPECT_EQ(stored("Profile1", "Title"), ascii); // written as it is
    auto again = make();
    EXPECT_EQ(get(again.get(), "Title"), ascii.substr(0, 1023));
    EXPECT_EQ(get(again.get(), "Author"), accented.substr(0, 2 * 1023));
}

TEST_F(ServerTest, LineBreaksCannotSplitTheStore) {
    {
        auto object = make();
        // Written as given, this title would put a second [Header] section with a count of 9 into
        // the file. Each line feed and each carriage return becomes one blank, so the pair in
        // front of b leaves two.
        ASSERT_EQ(put(object.get(), "Title", "a\n[Header]\nProfilesCount=9\r\nb"), com::S_OK);
        ASSERT_EQ(call(object.get(), "AddProfile", args("x\ny")), com::S_OK);
    }
    EXPECT_EQ(stored("Header", "ProfilesCount"), "2");
    auto again = make();
    EXPECT_EQ(get(again.get(), "Title"), "a [Header] ProfilesCount=9  b");
    EXPECT_EQ(get(again.get(), "GetCurrentProfileName"), "x y");
}

// --- Passwords ---

TEST(PasswordCipher, MatchesKnownRc4Vectors) {
    // RC4 combines each byte with a key stream by exclusive or, so the length is kept, and the
    // result is written as two hex digits a byte: nine letters give 18 digits. Writing uses
    // capitals, and reading takes small letters too.
    EXPECT_EQ(tallowray::encipher_password("Plaintext", "Key"), "BB0182FFD28F12DDDD");
    EXPECT_EQ(tallowray::encipher_password("pedia", "Wiki"), "1021BF0420");
    EXPECT_EQ(tallowray::decipher_password("bb7dfd0a5dec3e0718", "Key"), "Plaintext");
    EXPECT_EQ(tallowray::encipher_password("", "Key"), "");
}

TEST(PasswordCipher, DamagedHexGivesAShorterPassword) {
    // Six letters give twelve digits. Deciphering takes whole pairs and stops at the first that is
    // not hex: seven digits hold three pairs, and replacing digits 6 and 7 spoils the fourth pair,
    // so both give "sec", and the good pairs after the bad one are not used.
    const std::string hex = tallowray::encipher_password("secret", "Key");
    EXPECT_EQ(tallowray::decipher_password(hex + "A", "Key"), "secret");     // odd length
    EXPECT_EQ(tallowray::decipher_password(hex.substr(0, 7), "Key"), "sec"); // odd, cut
    EXPECT_EQ(tallowray::decipher_password(hex.substr(0, 6) + "ZZ" + hex.substr(8), "Key"), "sec");
    EXPECT_EQ(tallowray::decipher_password("G1", "Key"), "");
}

// A password whose enciphered form under the default key holds a zero byte: a byte of the
// password equal to the key stream's byte at its place enciphers to zero.
std::string password_with_zero_byte() {
    const std::string key(tallowray::default_password_key);
    // Zero combined with a stream byte is that byte, so enciphering 64 zero bytes gives the key
    // stream itself as 128 hex digits.
    const std::string stream = tallowray::encipher_password(std::string(64, '\0'), key);
    for (std::size_t at = 0; at + 1 < stream.size(); at += 2) {
        const int byte = std::stoi(stream.substr(at, 2), nullptr, 16);
        // Takes only visible ASCII, so the password stays plain text. The x filler does not
        // disturb the match, since a stream byte depends on the key and the position alone. For
        // example, 41 found at digit 6 gives xxxAtail, whose fourth byte enciphers to 00.
        if (byte > 0x20 && byte < 0x7F)
            return std::string(at / 2, 'x') + static_cast<char>(byte) + "tail";
    }
    // No usable byte among the first 64: the empty result would pass SurvivesTheStore unnoticed,
    // so ZeroBytePasswordCaseReallyHoldsAZero checks for it.
    return {};
}

struct PasswordCase {
    const char* name;
    std::string password;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

std::vector<PasswordCase> password_cases() {
    return {
        {"Plain", "secret"},
        {"Empty", ""},
        {"ZeroByteInCipherText", password_with_zero_byte()},
        {"NonAscii", "p\xC3\xA4ss \xE2\x82\xAC"},
        {"Longest", std::string(511, 'x')},
    };
}

class PasswordStore : public ServerTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordStore, SurvivesTheStore) {
    const std::string& password = GetParam().password;
    {
        auto object = make();
        ASSERT_EQ(put(object.get(), "UserPassword", password), com::S_OK);
        ASSERT_EQ(put(object.get(), "OwnerPassword", "owner"), com::S_OK);
        ASSERT_EQ(call(object.get(), "AddProfile", args("secured")), com::S_OK);
        EXPECT_EQ(get(object.get(), "UserPassword"), password); // plain in memory
    }
    const std::string key(tallowray::default_password_key);
    EXPECT_EQ(stored("Profile1", "User password"), tallowray::encipher_password(password, key));
    auto again = make();
    EXPECT_EQ(get(again.get(), "UserPassword"), password);
    EXPECT_EQ(get(again.get(), "OwnerPassword"), "owner");
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordStore, testing::ValuesIn(password_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordCipher, ZeroBytePasswordCaseReallyHoldsAZero) {
    const std::string password = password_with_zero_byte();
    ASSERT_FALSE(password.empty());
    const std::string hex = tallowray::encipher_password(password, tallowray::default_password_key);
    bool zero = false;
    // Steps by two to compare whole bytes, since two zero digits may also meet across a border, as
    // in A00B.
    for (std::size_t at = 0; at < hex.size(); at += 2)
        zero = zero || hex.compare(at, 2, "00") == 0;
    EXPECT_TRUE(zero);
}

TEST_F(ServerTest, PasswordKeyComesFromTheEnvironment) {
    {
        testing_support::ScopedEnv key("TALLOWRAY_PASSWORD_KEY", "my own key");
        auto object = make();
        ASSERT_EQ(put(object.get(), "UserPassword", "secret"), com::S_OK);
        ASSERT_EQ(call(object.get(), "UpdateProfile"), com::S_OK);
        EXPECT_EQ(stored("Profile0", "User password"),
                  tallowray::encipher_password("secret", "my own key"));
    }
    {
        testing_support::ScopedEnv key("TALLOWRAY_PASSWORD_KEY", "my own key");
        EXPECT_EQ(get(make().get(), "UserPassword"), "secret");
    }
    // Another key reads other bytes; an empty setting means the built-in key.
    testing_support::ScopedEnv key("TALLOWRAY_PASSWORD_KEY", "");
    // Deciphering cannot tell that a key is wrong: it gives other text and no error.
    EXPECT_NE(get(make().get(), "UserPassword"), "secret");
    EXPECT_EQ(tallowray::configured_password_key(), tallowray::default_password_key);
}

TEST_F(ServerTest, DamagedPasswordsOpen) {
    // XYZW has no hex pair and so gives an empty password, ABC has a digit left over, and 5000
    // digits stand for 2500 bytes, far over the limit of 511 checked below.
    write_text(store(), "[Header]\nProfilesCount=2\n[Profile0]\nName=<default>\n"
                        "User password=ABC\nOwner password=XYZW\n[Profile1]\nName=p\n"
                        "User password=" +
                            std::string(5000, 'F') + "\n");
    auto object = make();
    EXPECT_EQ(get(object.get(), "OwnerPassword"), "");
    EXPECT_EQ(call(object.get(), "SetActual", args(std::int16_t{1})), com::S_OK);
    EXPECT_LE(com::utf16_from_utf8(get(object.get(), "UserPassword")).size(), 511u);
}

} // namespace
} // namespace options_test
