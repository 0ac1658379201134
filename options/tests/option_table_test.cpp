// The option list against the contracts it must keep: the store file a new store holds, the
// interface's virtual table and dispatch ids, and every option's trip through the interface,
// IDispatch and the store with its default and its limits.
#include "options/option_table.hpp"
#include "options/password_cipher.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace tallowray {
// Stands in the namespace of OptionInfo because GoogleTest finds a printer by the argument's
// namespace; in the test's own namespace it would not be found.
void PrintTo(const OptionInfo& info, std::ostream* out) { *out << info.name; }
} // namespace tallowray

namespace options_test {
namespace {

using tallowray::OptionInfo;
using tallowray::OptionScope;
using tallowray::StoreForm;

// What a new store holds once its first object is released, as users find it on disk.
constexpr const char* new_store_text = R"([Header]
ProfilesCount=1
Last used=0
[Profile0]
Name=<default>
Title=
Author=
Subject=
Keywords=
Compression=1
BW Compression=2
Color image compression=0
Page layout=1
PDF version=0
Page mode=0
Key length=0
Pdf protection enabled=N
Enable copying information=N
Enable modifying annotation=N
Enable modifying structure=N
Enable printing=N
URL autodetection=Y
Use bookmarks=N
User password=
Owner password=
[Printer settings]
Target file=
Target directory=
Show error messages=Y
Silent mode=Y
Create directory if not exist=Y
Overwrite file if exist=N
Using target file=Y
[Raster parameters]
Jpeg compression=40
TIFF colormode=24
TIFF is multipage=N
BMP colormode=24
PNG colormode=24
Jpeg grayscale=N
)";

// Profile options are looked up in Profile0, the one profile of a new store and the one that
// UpdateProfile writes in the round trip below. The switch has no default branch, so a compiler
// can warn when a new scope is added and not handled here.
std::string section_of(const OptionInfo& info) {
    switch (info.scope) {
    case OptionScope::profile:
        return "Profile0";
    case OptionScope::printer:
        return "Printer settings";
    case OptionScope::raster:
        return "Raster parameters";
    }
    return {};
}

// A stored value as the property gives it back.
std::string read_back(const OptionInfo& info, const std::string& stored) {
    // Only flags differ between file and property: Y reads as 1 and N as 0. Numbers and texts are
    // spelled alike in both.
    if (info.form == StoreForm::flag)
        return stored == "Y" ? "1" : "0";
    return stored;
}

// Flattens a document to pairs such as "Profile0/Compression" and "1". As a set it ignores the
// order of sections and keys, so a comparison checks names and values but not the layout of the
// file.
std::set<std::pair<std::string, std::string>> entries_of(const platform::IniDocument& document) {
    std::set<std::pair<std::string, std::string>> entries;
    for (const std::string& section : document.section_names())
        for (const auto& [key, value] : document.entries(section))
            entries.emplace(section + "/" + key, value);
    return entries;
}

// Checks the defaults twice: first the file that a new store leaves behind, then what a second
// object reads from that file for each option in the table.
TEST_F(ServerTest, NewStoreHoldsEveryOptionWithItsDefault) {
    // Nothing is put, yet releasing the object must leave a complete store file.
    make().reset();
    platform::IniDocument written;
    ASSERT_TRUE(written.load(store()));
    platform::IniDocument expected;
    // The expected text goes through the same parser as the real file, so both sides are compared
    // as parsed entries.
    testing_support::write_text(work() / "expected.ini", new_store_text);
    ASSERT_TRUE(expected.load(work() / "expected.ini"));
    EXPECT_EQ(entries_of(written), entries_of(expected));

    auto object = make();
    for (const OptionInfo& info : tallowray::option_table) {
        SCOPED_TRACE(info.name);
        // Ties the table to the expected text: an option whose scope or store key does not match a
        // line there fails with the missing key named.
        const auto stored = expected.get(section_of(info), info.store_key);
        ASSERT_TRUE(stored) << "no key \"" << info.store_key << "\" in a new store";
        EXPECT_EQ(get(object.get(), info.name), read_back(info, *stored));
    }
}

// --- The interface's contract: virtual table order and dispatch ids ---

// The members in the order of the virtual table after IUnknown and IDispatch, with their
// dispatch ids. Methods take one slot, properties two (get, then put).
struct TypeLibraryMember {
    const char* name;
    // Clients may have this number built in, so it must never change for a member that exists.
    com::DISPID dispid;
    // Decides how far the slot counter moves: two for a property, one for a method.
    bool property;
};

// The rows stand in slot order, which is not the order of the ids: SaveData has id 43 but comes
// before GetProfileName with id 7. New members belong at the end, as with ids 44 and 45, because a
// row put in earlier would move the slots after it and break clients that call through the virtual
// table.
constexpr TypeLibraryMember type_library[] = {
    {"Compression", 1, true},
    {"Layout", 2, true},
    {"Version", 3, true},
    {"Mode", 4, true},
    {"KeyLength", 5, true},
    {"BWImageCompression", 6, true},
    {"TargetFile", 18, true},
    {"TargetDir", 19, true},
    {"ShowErrorMessages", 20, true},
    {"SilentMode", 21, true},
    {"CreateDirectoryIfNotExist", 22, true},
    {"OverwriteFileIfExist", 23, true},
    {"UsingTargetFile", 24, true},
    {"JPEG_COMPRESSION", 25, true},
    {"TIFF_COLORMODE", 26, true},
    {"TIFF_MULTIPAGE", 27, true},
    {"BMP_COLORMODE", 28, true},
    {"PNG_COLORMODE", 29, true},
    {"PdfProtectionEnabled", 30, true},
    {"EnableCopyInformation", 31, true},
    {"EnableModifyAnnotation", 32, true},
    {"EnableModifyStructure", 33, true},
    {"EnablePrinting", 34, true},
    {"UserPassword", 35, true},
    {"OwnerPassword", 36, true},
    {"Title", 37, true},
    {"Author", 38, true},
    {"Subject", 39, true},
    {"Keywords", 40, true},
    {"URL_Autodetection", 41, true},
    {"JPEG_GRAYSCALE", 42, true},
    {"SaveData", 43, false},
    {"GetProfileName", 7, false},
    {"AddProfile", 8, false},
    {"GetProfilesCount", 9, false},
    {"SetActual", 10, false},
    {"GetActual", 11, false},
    {"IsProfileNameExist", 12, false},
    {"GetCurrentProfileName", 13, false},
    {"IsOptionsExist", 14, false},
    {"RemoveProfile", 15, false},
    {"RemoveProfileWithName", 16, false},
    {"UpdateProfile", 17, false},
    {"UseBookmarks", 44, true},
    {"ColorImageCompression", 45, true},
};

// The pointer leads into the table itself, so it stays valid after the call. Null means that no
// option has exactly this name.
const OptionInfo* option_named(std::string_view name) {
    for (const OptionInfo& info : tallowray::option_table)
        if (info.name == name)
            return &info;
    return nullptr;
}

// The virtual-table slot a pointer to a virtual member function names (Itanium C++ ABI on
// x86: the slot's byte offset plus one).
template <class Member> std::ptrdiff_t vtable_slot(Member member) {
    // Mirrors how that ABI lays out a pointer to a member function: one word for the function and
    // one for the adjustment of the object pointer.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    // Refuses to compile where a member pointer has another size, since the copy below would then
    // read or leave out the wrong bytes.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation representation;
    // The language offers no cast from a member pointer to an integer, so the bytes are copied.
    std::memcpy(&representation, &member, sizeof representation);
    // An even word is the address of an ordinary function; the added one is what marks a virtual
    // function.
    if ((representation.pointer & 1) == 0)
        return -1; // not virtual
    // With 8-byte pointers the first property's get is in slot 7, at byte offset 56. The word
    // holds 57, and (57 - 1) / 8 gives 7 again.
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

// Walks the list with a running slot number. The 31 properties before SaveData take slots 7 to 68,
// SaveData takes 69, the eleven profile methods 70 to 80, and UseBookmarks gets 81 and 82.
TEST_F(ServerTest, PropertiesKeepTheirSlotsAndDispatchIds) {
    auto object = make();
    std::size_t properties = 0;
    std::ptrdiff_t slot = 7; // after IUnknown's three and IDispatch's four
    for (const TypeLibraryMember& member : type_library) {
        SCOPED_TRACE(member.name);
        com::DISPID id = 0;
        EXPECT_EQ(com::dispatch_id(object.get(), member.name, id), com::S_OK);
        EXPECT_EQ(id, member.dispid);
        // A method's own slot is not compared, but it still counts: one added or removed before
        // UseBookmarks would shift the slots checked there.
        if (!member.property) {
            ++slot;
            continue;
        }
        ++properties;
        const OptionInfo* info = option_named(member.name);
        ASSERT_NE(info, nullptr) << "not in the option list";
        EXPECT_EQ(info->dispid, member.dispid);
#if defined(__x86_64__) || defined(__i386__)
        // Compiled for x86 only, because other processors may mark virtual functions in a
        // different word of the member pointer.
        const auto [get_slot, put_slot] =
            tallowray::visit_property(info->option, [](auto get, auto put) {
                return std::pair{vtable_slot(get), vtable_slot(put)};
            });
        EXPECT_EQ(get_slot, slot);
        EXPECT_EQ(put_slot, slot + 1);
#endif
        slot += 2;
    }
    // The loop shows that each listed property is in the option table; the equal count shows that
    // the table holds no option missing from the list.
    EXPECT_EQ(properties, tallowray::option_count);
}

// --- Every option through the interface, IDispatch and the store ---

class EveryOption : public ServerTest, public testing::WithParamInterface<OptionInfo> {};

// A value the option takes that is not its default; flags get 5, which the store makes 1.
com::Variant other_value(const OptionInfo& info) {
    // The name is part of the text, so two text options mixed up with each other would be noticed.
    if (info.is_text())
        return com::Variant::from_utf8(std::string("value of ") + std::string(info.name));
    std::int32_t value = 0;
    switch (info.accepts.kind) {
    case tallowray::Accepts::Kind::range:
        // Takes the upper limit unless that is the default: 255 for JPEG_COMPRESSION with its
        // default of 40, but 0 for Compression, whose default 1 is already the highest.
        value = info.initial.number == info.accepts.high ? info.accepts.low : info.accepts.high;
        break;
    case tallowray::Accepts::Kind::colour_mode:
        // The three colour modes start at 24, so 9 is used; 1 is there in case a default ever
        // becomes 9.
        value = info.initial.number == 9 ? 1 : 9;
        break;
    case tallowray::Accepts::Kind::any:
        // A flag that is on by default is turned off. One that is off gets 5 and not 1, to show
        // that the interface keeps the number while the store does not.
        value = info.initial.number ? 0 : 5;
        break;
    }
    return com::Variant::from_i4(value);
}

std::string text_of(const com::Variant& value) {
    com::Variant text;
    EXPECT_EQ(com::change_type(text, value, com::VarType::bstr), com::S_OK);
    return com::utf8_from_bstr(text.bstr);
}

// The value in the store's spelling.
std::string stored_form(const OptionInfo& info, const std::string& value) {
    // A password is stored enciphered, so the expected text is computed with the same function and
    // key; a plain password in the file would fail the comparison. Integers and texts are stored
    // as they are.
    switch (info.form) {
    case StoreForm::flag:
        return value == "0" ? "N" : "Y";
    case StoreForm::password:
        return tallowray::encipher_password(value, tallowray::default_password_key);
    case StoreForm::integer:
    case StoreForm::text:
        break;
    }
    return value;
}

// T is deduced from the put method, so one helper serves texts, enumerations and the different
// number types. The value always arrives as text and is converted here, which std::stoi can do
// only for numeric options.
template <class T>
HRESULT put_by_vtable(ITallowray& object, HRESULT (ITallowray::*put)(T), const std::string& value) {
    if constexpr (std::is_same_v<T, com::BSTR>)
        return (object.*put)(com::Bstr(value).get());
    else
        return (object.*put)(static_cast<T>(std::stoi(value)));
}

// Each option makes the whole trip: put through the virtual table, read back by name, try values
// outside its limits, save, compare the file, and read again with a new object.
TEST_P(EveryOption, RoundTripsWithItsLimits) {
    const OptionInfo& info = GetParam();
    // Worked out once as text, because the property, the store and the second object are all
    // compared with it.
    const std::string value = text_of(other_value(info));
    {
        auto object = make();
        const std::string initial = get(object.get(), info.name);
        // Guards the test itself: if the value equalled the default, a put that did nothing would
        // go unnoticed.
        ASSERT_NE(initial, value);

        // Through the virtual table; read back by name.
        const HRESULT put_result = tallowray::visit_property(
            info.option, [&](auto, auto put) { return put_by_vtable(*object.get(), put, value); });
        ASSERT_EQ(put_result, com::S_OK);
        EXPECT_EQ(get(object.get(), info.name), value);

        // Values outside the limits are refused by name and change nothing.
        if (info.accepts.kind != tallowray::Accepts::Kind::any) {
            // Colour modes have no low and high of their own, so 1 and 24, the ends of the set,
            // are used in their place.
            const std::int32_t low = info.accepts.kind == tallowray::Accepts::Kind::range
                                         ? info.accepts.low
                                         : std::int32_t{1};
            const std::int32_t high = info.accepts.kind == tallowray::Accepts::Kind::range
                                          ? info.accepts.high
                                          : std::int32_t{24};
            // For a range of 0 to 1 this tries -1, 2 and 2 again; for colour modes 0, 25 and 2.
            // The 2 looks for a gap inside the set.
            for (const std::int32_t refused : {low - 1, high + 1, std::int32_t{2}}) {
                // 2 is an allowed value in some ranges, such as Layout, which goes up to 3, so it
                // is left out there.
                if (info.accepts.takes(refused))
                    continue;
                EXPECT_EQ(put(object.get(), info.name, refused), com::E_INVALIDARG) << refused;
            }
            // The refused puts come after the good one, so the good value must have survived them.
            EXPECT_EQ(get(object.get(), info.name), value);
        }
        // Releasing the object saves store-wide values but not the current options, so a profile
        // option has to be written into its profile first.
        if (info.scope == OptionScope::profile) {
            ASSERT_EQ(call(object.get(), "UpdateProfile"), com::S_OK);
        }
    } // released: store-wide values are written
    // Comes after the block because the object must be released before the file can be complete.
    EXPECT_EQ(stored(section_of(info), info.store_key), stored_form(info, value));
    auto again = make();
    const bool flag = info.form == StoreForm::flag;
    // A flag put as 5 is stored as Y and now reads as 1. Other options must return the exact
    // value, which for a password means that it is deciphered again when the store is read.
    EXPECT_EQ(get(again.get(), info.name),
              flag ? read_back(info, stored_form(info, value)) : value);
}

// The table itself supplies the parameters, so a new option is tested without a change here. Its
// name becomes the test's name and may therefore hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, EveryOption, testing::ValuesIn(tallowray::option_table),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace options_test
