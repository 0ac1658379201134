// The options interface through the real server: puts, profiles, saving.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

namespace options_test {
namespace {

// --- Puts: the accepted range of every checked property ---

struct PutCase {
    // Looked up by name through IDispatch, so the spelling must match the interface, although case
    // does not matter.
    const char* member;
    std::int32_t value;
    // False means that the put must return E_INVALIDARG and leave the old value in place.
    bool accepted;
};

void PrintTo(const PutCase& c, std::ostream* out) { *out << c.member << "=" << c.value; }

// Mostly the last value taken and the first one refused, such as 255 and 256 for JPEG_COMPRESSION.
// Colour modes are a set and not a range: 9 is taken and 24 is the default, yet 16 between them is
// refused. BWImageCompression takes 4 but refuses 1. The last two rows are flags, which accept any
// number, even a negative one.
const PutCase put_cases[] = {
    {"Compression", 0, true},
    {"Compression", 2, false},
    {"Compression", -1, false},
    {"Layout", 3, true},
    {"Layout", 4, false},
    {"Version", 1, true},
    {"Version", 2, false},
    {"Mode", 3, true},
    {"Mode", 4, false},
    {"KeyLength", 1, true},
    {"KeyLength", 2, false},
    {"BWImageCompression", 4, true},
    {"BWImageCompression", 1, false},
    {"BWImageCompression", 5, false},
    {"ColorImageCompression", 1, true},
    {"ColorImageCompression", 2, false},
    {"JPEG_COMPRESSION", 0, true},
    {"JPEG_COMPRESSION", 255, true},
    {"JPEG_COMPRESSION", 256, false},
    {"JPEG_COMPRESSION", -1, false},
    {"TIFF_COLORMODE", 1, true},
    {"TIFF_COLORMODE", 9, true},
    {"TIFF_COLORMODE", 16, false},
    {"TIFF_COLORMODE", 0, false},
    {"BMP_COLORMODE", 4, true},
    {"BMP_COLORMODE", 32, false},
    {"PNG_COLORMODE", 8, true},
    {"PNG_COLORMODE", 2, false},
    {"ShowErrorMessages", -7, true},
    {"PdfProtectionEnabled", 5, true},
};

class CheckedPut : public ServerTest, public testing::WithParamInterface<PutCase> {};

TEST_P(CheckedPut, TakesOnlyItsRange) {
    const PutCase& c = GetParam();
    auto object = make();
    // A null object would crash the calls below, so the test stops here.
    ASSERT_TRUE(object);
    // Read before the put, so that a refused value can be shown to have changed nothing. For
    // JPEG_COMPRESSION and 256 the property must still read as it did at this point.
    const std::string before = get(object.get(), c.member);
    EXPECT_EQ(put(object.get(), c.member, c.value), c.accepted ? com::S_OK : com::E_INVALIDARG);
    // The helper returns values as text, hence the conversion of the number.
    EXPECT_EQ(get(object.get(), c.member), c.accepted ? std::to_string(c.value) : before);
}

INSTANTIATE_TEST_SUITE_P(Members, CheckedPut, testing::ValuesIn(put_cases), [](const auto& info) {
    std::string value = std::to_string(info.param.value);
    // GoogleTest allows no minus sign in a test name, so Compression with -1 becomes
    // "Compression_m1". Two rows with the same member and value would clash.
    if (value[0] == '-')
        value[0] = 'm';
    return std::string(info.param.member) + "_" + value;
});

// --- Flags: kept as given, 1 or 0 once through the store ---

struct FlagCase {
    // A property that the store keeps as Y or N, although the interface carries it as a number.
    const char* member;
    // True when the flag belongs to a profile. Such a flag reaches the store through a profile
    // operation, while a store-wide one is written when the object is released.
    bool profile_scope;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.member; }

const FlagCase flag_cases[] = {
    {"PdfProtectionEnabled", true},
    {"EnableCopyInformation", true},
    {"EnableModifyAnnotation", true},
    {"EnableModifyStructure", true},
    {"EnablePrinting", true},
    {"URL_Autodetection", true},
    {"UseBookmarks", true},
    {"ShowErrorMessages", false},
    {"SilentMode", false},
    {"CreateDirectoryIfNotExist", false},
    {"OverwriteFileIfExist", false},
    {"UsingTargetFile", false},
    {"TIFF_MULTIPAGE", false},
    {"JPEG_GRAYSCALE", false},
};

class FlagRoundTrip : public ServerTest, public testing::WithParamInterface<FlagCase> {};

// The same object gives back the number exactly as put, but the store has room only for Y or N. So
// 5 reads as 5 at first, is stored as Y and comes back as 1 from a new object; -2 goes the same
// way and 0 stays 0.
TEST_P(FlagRoundTrip, ComesBackAsOneAfterTheStore) {
    const FlagCase& c = GetParam();
    // The three rounds share one store, so for a profile flag each round adds one more profile to
    // those of the rounds before.
    for (const auto& [given, back] : {std::pair{5, 1}, std::pair{0, 0}, std::pair{-2, 1}}) {
        SCOPED_TRACE(given);
        {
            auto object = make();
            ASSERT_EQ(put(object.get(), c.member, given), com::S_OK);
            EXPECT_EQ(get(object.get(), c.member), std::to_string(given));
            if (c.profile_scope) {
                // The number is part of the name because AddProfile refuses a name that exists
                // already; "flag5", "flag0" and "flag-2" stay distinct.
                ASSERT_EQ(call(object.get(), "AddProfile", args("flag" + std::to_string(given))),
                          com::S_OK);
            }
        } // released: the store is written
        auto again = make();
        if (c.profile_scope) {
            // Going to the default profile and back makes the value come from the stored profile,
            // not from whatever the new object had loaded when it was made.
            ASSERT_EQ(call(again.get(), "SetActual", args(std::int16_t{0})), com::S_OK);
            // A new profile is appended, so its index is the count less one: 1 in the first round,
            // when the store holds the default and "flag5", and 3 in the last.
            const std::int16_t index =
                static_cast<std::int16_t>(std::stoi(get(again.get(), "GetProfilesCount")) - 1);
            ASSERT_EQ(call(again.get(), "SetActual", args(index)), com::S_OK);
        }
        EXPECT_EQ(get(again.get(), c.member), std::to_string(back));
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagRoundTrip, testing::ValuesIn(flag_cases),
                         [](const auto& info) { return std::string(info.param.member); });

// --- Profiles ---

// A store with "<default>", "one" (title "T1") and "two" (title "T2"), "two" actual.
class ThreeProfiles : public ServerTest {
protected:
    // The base set-up has to run first, since make() needs its environment. The object is released
    // at the end, so each test opens a finished store with an object of its own.
    void SetUp() override {
        ServerTest::SetUp();
        auto object = make();
        ASSERT_TRUE(object);
        for (const char* name : {"one", "two"}) {
            // The title is put before the profile is added because AddProfile copies the current
            // options into the new profile. It also makes that profile the actual one, which is
            // why "two" is actual afterwards.
            ASSERT_EQ(put(object.get(), "Title", std::string("T") + (name[0] == 'o' ? "1" : "2")),
                      com::S_OK);
            ASSERT_EQ(call(object.get(), "AddProfile", args(name)), com::S_OK);
        }
    }
};

TEST_F(ThreeProfiles, SetActualDiscardsChangesAndRefusesBadIndices) {
    auto object = make();
    EXPECT_EQ(get(object.get(), "GetActual"), "2");
    EXPECT_EQ(get(object.get(), "Title"), "T2");
    ASSERT_EQ(put(object.get(), "Title", "changed"), com::S_OK);
    // Index 2 is already actual. Setting it again is no empty step: the options are loaded from
    // the profile anew, and the unsaved title is lost.
    ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{2})), com::S_OK);
    EXPECT_EQ(get(object.get(), "Title"), "T2");
    // The valid indices are 0 to 2, so these are the nearest ones outside on either side.
    for (const std::int16_t bad : {std::int16_t{-1}, std::int16_t{3}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(call(object.get(), "SetActual", args(bad)), com::E_INVALIDARG);
        // The helper turns a failed call into text with the code in hexadecimal; 80070057 is
        // E_INVALIDARG.
        EXPECT_EQ(get(object.get(), "GetProfileName", args(bad)), "<error 80070057>");
    }
    ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{1})), com::S_OK);
    EXPECT_EQ(stored("Header", "Last used"), "1"); // written at once
    EXPECT_EQ(get(object.get(), "Title"), "T1");
    EXPECT_EQ(get(object.get(), "GetCurrentProfileName"), "one");
}

// Names are compared exactly, unlike member names in a late-bound call: "One" is free although
// "one" exists.
TEST_F(ThreeProfiles, AddProfileRefusesExistingNamesExactly) {
    auto object = make();
    EXPECT_EQ(call(object.get(), "AddProfile", args("<default>")), com::E_INVALIDARG);
    EXPECT_EQ(call(object.get(), "AddProfile", args("one")), com::E_INVALIDARG);
    EXPECT_EQ(get(object.get(), "IsProfileNameExist", args("One")), "0");
    EXPECT_EQ(get(object.get(), "IsProfileNameExist", args("one")), "1");
    ASSERT_EQ(call(object.get(), "AddProfile", args("One")), com::S_OK);
    EXPECT_EQ(get(object.get(), "GetCurrentProfileName"), "One");
    // The set-up left indices 0 to 2, so the new profile takes 3 and becomes the actual one.
    EXPECT_EQ(get(object.get(), "GetActual"), "3");
    ASSERT_EQ(call(object.get(), "AddProfile", args("")), com::S_OK);
    // Three profiles from the set-up and two added here make 5, and the newest has index 4. The
    // store agrees while the object is still alive, so AddProfile writes at once and does not wait
    // for the release.
    EXPECT_EQ(get(object.get(), "GetProfilesCount"), "5");
    EXPECT_EQ(stored("Header", "ProfilesCount"), "5");
    EXPECT_EQ(stored("Profile4", "Name"), "");
    EXPECT_EQ(stored("Header", "Last used"), "4");
}

TEST_F(ThreeProfiles, RemovalRefusesTheDefaultAndOutsideIndices) {
    auto object = make();
    EXPECT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{0})), com::E_INVALIDARG);
    // 3 equals the number of profiles and is therefore the first index past the end.
    EXPECT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{3})), com::E_INVALIDARG);
    EXPECT_EQ(call(object.get(), "RemoveProfileWithName", args("<default>")), com::E_INVALIDARG);
    EXPECT_EQ(call(object.get(), "RemoveProfileWithName", args("ONE")), com::E_INVALIDARG);
    // Below 0 removes nothing, saves, and succeeds.
    ASSERT_EQ(put(object.get(), "TargetDir", "/saved"), com::S_OK);
    EXPECT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{-4})), com::S_OK);
    // The object has not been released yet, so the call itself must have written this store-wide
    // value.
    EXPECT_EQ(stored("Printer settings", "Target directory"), "/saved");
    EXPECT_EQ(get(object.get(), "GetProfilesCount"), "3");
    ASSERT_EQ(call(object.get(), "RemoveProfileWithName", args("one")), com::S_OK);
    ASSERT_EQ(call(object.get(), "RemoveProfileWithName", args("two")), com::S_OK);
    EXPECT_EQ(get(object.get(), "GetProfilesCount"), "1");
    // Only the default is left, so index 1, valid a moment ago, is now past the end.
    EXPECT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{1})), com::E_INVALIDARG);
}

// Removing index 1 moves "two" from 2 to 1, but the actual index becomes 0 and does not follow it.
// The current options are not reloaded either, so the title is still that of "two" while the
// current profile's name is "<default>". Code that removes a profile must not assume that index
// and options still agree.
TEST_F(ThreeProfiles, RemovingProfileOneRenumbersAndClampsTheActualIndex) {
    auto object = make();
    ASSERT_EQ(get(object.get(), "GetActual"), "2");
    ASSERT_EQ(call(object.get(), "RemoveProfile", args(std::int16_t{1})), com::S_OK);
    EXPECT_EQ(get(object.get(), "GetActual"), "0");
    EXPECT_EQ(get(object.get(), "Title"), "T2"); // the current options stay
    EXPECT_EQ(get(object.get(), "GetCurrentProfileName"), "<default>");
    EXPECT_EQ(stored("Header", "ProfilesCount"), "2");
    EXPECT_EQ(stored("Header", "Last used"), "0");
    EXPECT_EQ(stored("Profile1", "Name"), "two");
    EXPECT_EQ(stored("Profile1", "Title"), "T2");
    // The store must drop the section that is now beyond the count, not just lower the count.
    EXPECT_FALSE(has_section("Profile2"));
}

// Compares the current options with all profiles and not just the actual one: "two" stays actual
// throughout, yet a title of "T1" counts as existing because profile "one" holds the same options.
TEST_F(ThreeProfiles, IsOptionsExistFollowsTheCurrentOptions) {
    auto object = make();
    EXPECT_EQ(get(object.get(), "IsOptionsExist"), "1");
    ASSERT_EQ(put(object.get(), "Keywords", "unique"), com::S_OK);
    EXPECT_EQ(get(object.get(), "IsOptionsExist"), "0");
    ASSERT_EQ(put(object.get(), "Keywords", ""), com::S_OK);
    ASSERT_EQ(put(object.get(), "Title", "T1"), com::S_OK); // equals profile "one"
    EXPECT_EQ(get(object.get(), "IsOptionsExist"), "1");
    ASSERT_EQ(put(object.get(), "Title", "t1"), com::S_OK); // texts compare exactly
    EXPECT_EQ(get(object.get(), "IsOptionsExist"), "0");
}

// RemoveProfile refuses index 0, but UpdateProfile accepts it. The default's Compression goes from
// 1 to 0 in the store at once, and its name is left alone.
TEST_F(ThreeProfiles, UpdateProfileOverwritesEvenTheDefault) {
    auto object = make();
    ASSERT_EQ(call(object.get(), "SetActual", args(std::int16_t{0})), com::S_OK);
    ASSERT_EQ(put(object.get(), "Compression", 0), com::S_OK);
    ASSERT_EQ(call(object.get(), "UpdateProfile"), com::S_OK);
    EXPECT_EQ(stored("Profile0", "Compression"), "0");
    EXPECT_EQ(stored("Profile0", "Name"), "<default>");
}

TEST_F(ServerTest, StoreWideValuesReachTheStoreOnRelease) {
    {
        auto object = make();
        ASSERT_EQ(put(object.get(), "TargetDir", "/out/pdf"), com::S_OK);
        ASSERT_EQ(put(object.get(), "JPEG_COMPRESSION", 75), com::S_OK);
        ASSERT_EQ(put(object.get(), "Title", "not saved"), com::S_OK);
        // A put changes only the object's own copy; the key is not in the store until the object
        // is released.
        EXPECT_EQ(stored("Printer settings", "Target directory"), std::nullopt);
    }
    EXPECT_EQ(stored("Printer settings", "Target directory"), "/out/pdf");
    EXPECT_EQ(stored("Raster parameters", "Jpeg compression"), "75");
    EXPECT_EQ(stored("Profile0", "Title"), ""); // current options only through profiles
}

// Both objects read the store before either wrote to it, and neither sees the other's put. Each
// writes its own value when released, so the order of the resets decides, not the order of the
// puts.
TEST_F(ServerTest, TheObjectReleasedLastWins) {
    auto first = make();
    auto second = make();
    ASSERT_EQ(put(first.get(), "TargetFile", "first.pdf"), com::S_OK);
    ASSERT_EQ(put(second.get(), "TargetFile", "second.pdf"), com::S_OK);
    second.reset();
    first.reset();
    EXPECT_EQ(stored("Printer settings", "Target file"), "first.pdf");
}

TEST_F(ServerTest, TheStoreStaysWhereTheObjectWasMade) {
    auto object = make();
    const std::filesystem::path elsewhere = dir_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The directory changes after the object was made. A store path resolved again at each save
    // would now point into the new directory, and the profile added below would end up there.
    std::filesystem::current_path(elsewhere);
    ASSERT_EQ(put(object.get(), "Author", "A"), com::S_OK);
    ASSERT_EQ(call(object.get(), "AddProfile", args("moved")), com::S_OK);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "PdfPrinter.ini"));
    EXPECT_EQ(stored("Profile1", "Author"), "A");
}

// Goes through the interface directly, since a null out pointer has to reach the method itself.
TEST_F(ServerTest, NullPointersAreRefused) {
    auto object = make();
    EXPECT_EQ(object->get_Title(nullptr), com::E_POINTER);
    EXPECT_EQ(object->GetProfilesCount(nullptr), com::E_POINTER);
    EXPECT_EQ(object->AddProfile(nullptr), com::E_POINTER);
    std::int32_t exists = 0;
    // The result pointer is valid here, so the refusal must come from the null name.
    EXPECT_EQ(object->IsProfileNameExist(nullptr, &exists), com::E_POINTER);
}

TEST_F(ServerTest, VtableCallsAgreeWithDispatch) {
    auto object = make();
    // The temporary string is freed at the end of this statement, so the object must keep a copy
    // of the text and not the pointer. The get by name below would show the difference.
    ASSERT_EQ(object->put_Title(com::Bstr("through the vtable").get()), com::S_OK);
    // The enumerator is read back by name as the plain number 4, so both ways of calling reach the
    // same stored option.
    ASSERT_EQ(object->put_BWImageCompression(tallowray::BWCompression::CCITT4), com::S_OK);
    ASSERT_EQ(object->put_PNG_COLORMODE(9), com::S_OK);
    EXPECT_EQ(get(object.get(), "Title"), "through the vtable");
    EXPECT_EQ(get(object.get(), "BWImageCompression"), "4");
    EXPECT_EQ(get(object.get(), "PNG_COLORMODE"), "9");
    com::Bstr name;
    ASSERT_EQ(object->GetCurrentProfileName(name.out()), com::S_OK);
    EXPECT_EQ(name.utf8(), "<default>");
    // Text ends at a zero character, as an 8-bit text does.
    const std::u16string with_zero(u"cut\0here", 8);
    // The string was built with an explicit length of 8, which counts the zero character and the
    // four letters after it. Without that length it would end at "cut" before the server ever saw
    // it.
    com::Bstr raw = com::Bstr::attach(com::alloc_bstr(with_zero));
    ASSERT_EQ(object->put_Subject(raw.get()), com::S_OK);
    EXPECT_EQ(get(object.get(), "Subject"), "cut");
}

} // namespace
} // namespace options_test
