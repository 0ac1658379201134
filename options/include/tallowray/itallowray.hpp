#pragma once

// The options server's interface, for its clients. Include this header and link the
// `tallowray_interface` target (which brings the platform layer's COM); never link the
// server itself: objects are made at run time by ProgID.
//
//     com::Apartment apartment;                       // once per thread
//     com::Ptr<tallowray::ITallowray> options;
//     HRESULT hr = tallowray::create(options);        // failed: server not registered
//     com::Bstr name;
//     hr = options->GetCurrentProfileName(name.out());
//     hr = options->put_Title(com::Bstr("Report").get());
//
// Every member returns S_OK, or E_INVALIDARG when it refuses a value. BSTR out-values are
// new texts that the caller frees (hold them in a com::Bstr); BSTR in-values stay the
// caller's. Texts are UTF-8 inside the server. An object must be used on the thread that
// made it. The object reads the profile store "PdfPrinter.ini" when it is made and writes it
// back when it is released: beside the programs in the portable layout, else in the user's
// configuration folder (platform::program_folders()), whatever the working directory.

#include "platform/com/bstr.hpp"
#include "platform/com/creation.hpp"
#include "platform/com/dispatch.hpp"
#include "platform/com/guid.hpp"
#include "platform/com/hresult.hpp"
#include "platform/com/ptr.hpp"
#include "tallowray/option_list.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallowray {

using com::BSTR;
using com::HRESULT;

inline constexpr com::Guid CLSID_Tallowray = com::guid("{E6101795-5F97-47AB-B850-3AA210CCFA34}");
inline constexpr com::Guid IID_ITallowray = com::guid("{78A4DD0A-52F6-4E93-B9A9-2604944509F8}");
inline constexpr com::Guid LIBID_Tallowray = com::guid("{169539C8-363D-4D90-9FB4-309340AEECE4}");

// "Tallowray" (version-independent) and "Tallowray.1" (current version).
inline constexpr std::string_view prog_id = "Tallowray";
inline constexpr std::string_view versioned_prog_id = "Tallowray.1";

enum class PDFCompression : std::int32_t { None = 0, Flate = 1 };
enum class PageLayout : std::int32_t {
    SinglePage = 0,
    OneColumn = 1,
    TwoColumnsLeft = 2,
    TwoColumnsRight = 3
};
enum class PDFVersion : std::int32_t { Acrobat4x = 0, Acrobat5x = 1 };
enum class PageMode : std::int32_t {
    UseNone = 0,
    UseOutlines = 1,
    UseThumbnails = 2,
    FullScreen = 3
};
enum class CryptoKeyLength : std::int32_t { Key40bit = 0, Key128bit = 1 };
enum class BWCompression : std::int32_t { CCITT3 = 2, CCITT32d = 3, CCITT4 = 4 };
enum class ColorCompression : std::int32_t { itcFlate = 0, itcJpeg = 1 };

// Colour modes of TIFF_COLORMODE, BMP_COLORMODE and PNG_COLORMODE, in bits per pixel
// (9: 8 bits with 256 grey levels).
inline constexpr std::int16_t colour_modes[] = {1, 4, 8, 9, 24};

// Every property, named as in the interface.
enum class Option {
#define TALLOWRAY_OPTION_ENUMERATOR(name, ...) name,
    TALLOWRAY_OPTIONS(TALLOWRAY_OPTION_ENUMERATOR)
#undef TALLOWRAY_OPTION_ENUMERATOR
};

inline constexpr std::size_t option_count = 0
#define TALLOWRAY_COUNT_OPTION(...) +1
    TALLOWRAY_OPTIONS(TALLOWRAY_COUNT_OPTION)
#undef TALLOWRAY_COUNT_OPTION
    ;

// The options interface, dual: these members in this order follow the seven of IUnknown and
// IDispatch in the virtual table, and IDispatch reaches every member by name. A property
// has its get (value through the pointer) and then its put (value by value); the properties
// and the values each put takes are those of option_list.hpp. Profile-scope properties read
// and write the current options only; store-wide ones reach the store with the next save.
// Flags (long) are kept as given; they become 1 or 0 only through the store.
class ITallowray : public com::IDispatch {
public:
    static constexpr com::Guid iid = IID_ITallowray;

#define TALLOWRAY_DECLARE_PROPERTY(name, dispid, type, ...)                                        \
    virtual HRESULT get_##name(type* value) = 0;                                                   \
    virtual HRESULT put_##name(type value) = 0;

    TALLOWRAY_OPTIONS_BEFORE_PROFILE_METHODS(TALLOWRAY_DECLARE_PROPERTY)

    // Profiles. Indices are 0 (the default profile "<default>") to GetProfilesCount - 1.
    // Writes the whole store.
    virtual HRESULT SaveData() = 0;
    // Refused for an index outside the list.
    virtual HRESULT GetProfileName(std::int16_t profile, BSTR* name) = 0;
    // Appends a profile holding the current options and makes it actual; refused when the
    // name exists (compared exactly). Saves.
    virtual HRESULT AddProfile(BSTR* name) = 0;
    virtual HRESULT GetProfilesCount(std::int16_t* count) = 0;
    // Makes a profile actual and copies its options into the current options (also when it
    // already was actual, which discards changes). Refused for an index outside the list.
    virtual HRESULT SetActual(std::int16_t actual) = 0;
    virtual HRESULT GetActual(std::int16_t* actual) = 0;
    // 1 when a profile has exactly this name, else 0.
    virtual HRESULT IsProfileNameExist(BSTR* name, std::int32_t* exists) = 0;
    virtual HRESULT GetCurrentProfileName(BSTR* name) = 0;
    // 1 when some profile holds options equal to the current options, else 0.
    virtual HRESULT IsOptionsExist(std::int32_t* exists) = 0;
    // Removes a profile; refused for 0 and for an index not below the count (an index below
    // 0 removes nothing and succeeds). Saves. The actual index becomes 0 when it falls off
    // the end; the current options stay as they are.
    virtual HRESULT RemoveProfile(std::int16_t profile) = 0;
    // Removes the first profile with this name; refused when there is none or it is the
    // default profile. Saves.
    virtual HRESULT RemoveProfileWithName(BSTR* name) = 0;
    // Copies the current options into the actual profile (the default one included). Saves.
    virtual HRESULT UpdateProfile() = 0;

    TALLOWRAY_OPTIONS_AFTER_PROFILE_METHODS(TALLOWRAY_DECLARE_PROPERTY)
#undef TALLOWRAY_DECLARE_PROPERTY

protected:
    ~ITallowray() = default;
};

// Makes an options object by ProgID. The calling thread must be inside an apartment.
inline HRESULT create(com::Ptr<ITallowray>& object) noexcept {
    return com::create_instance(prog_id, object);
}

// Calls `visit(get, put)` with the interface's member-function pointers of `option`'s get and
// put, and returns what it returns (the same type for every property type).
template <class Visit> decltype(auto) visit_property(Option option, Visit&& visit) {
    switch (option) {
#define TALLOWRAY_VISIT_PROPERTY(name, ...)                                                        \
    case Option::name:                                                                             \
        return visit(&ITallowray::get_##name, &ITallowray::put_##name);
        TALLOWRAY_OPTIONS(TALLOWRAY_VISIT_PROPERTY)
#undef TALLOWRAY_VISIT_PROPERTY
    }
    return visit(&ITallowray::get_Compression, &ITallowray::put_Compression); // not reached
}

} // namespace tallowray
