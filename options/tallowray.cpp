/*
 * Implements the COM options object over a ProfileStore. The object works on two copies:
 * contents_, the profiles and store-wide options as last merged with the file, and current_, a
 * working copy of one profile's options. Property calls change memory only; profile calls that
 * alter the list or the selection save at once, and the last Release saves too. Each successful
 * save replaces contents_ with the merged store, so profile indices can shift when other processes
 * share the file. Edits in current_ reach a profile only through UpdateProfile or AddProfile.
 */
#include "options/tallowray.hpp"

#include "options/password_cipher.hpp"
#include "platform/com/trap_errors.hpp"

#include <algorithm>
#include <atomic>
#include <string>

namespace tallowray {

namespace {

using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_POINTER;
using com::S_OK;
using com::trap_errors;

// Goes up at the end of construction and down in destruction; DllCanUnloadNow reads it through
// live_objects().
std::atomic<int> objects_alive{0};

template <class T> HRESULT get_value(T* out, T value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

HRESULT get_text(BSTR* out, const std::string& text) {
    if (!out)
        return E_POINTER;
    // *out is cleared before the conversion, so the caller never sees a stale pointer if that
    // throws.
    return trap_errors([&] {
        *out = nullptr;
        *out = com::bstr_from_utf8(text);
        return S_OK;
    });
}

// Texts end at their first zero character, as 8-bit texts do.
std::string text_of(const char16_t* text) {
    std::string utf8 = com::utf8_from_bstr(text);
    // find gives npos when there is no zero, and min then keeps the full size. For "ab", zero, "c"
    // the size is 4 and find gives 2, so "ab" remains.
    utf8.resize(std::min(utf8.size(), utf8.find('\0')));
    return utf8;
}

} // namespace

// Members are initialised in their declaration order, whatever is written here: the class must
// declare store_ before contents_ and contents_ before current_. The count rises last, so a
// constructor that throws, for which no destructor runs, leaves it unchanged.
Tallowray::Tallowray()
    : store_(ProfileStore::default_file(), configured_password_key()), contents_(store_.open()),
      current_(contents_.profiles[static_cast<std::size_t>(contents_.actual)].options) {
    ++objects_alive;
}

Tallowray::~Tallowray() { --objects_alive; }

int Tallowray::live_objects() noexcept { return objects_alive; }

// --- IUnknown ---

HRESULT Tallowray::QueryInterface(const com::Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == com::IUnknown::iid || iid == com::IDispatch::iid || iid == ITallowray::iid) {
        *object = static_cast<ITallowray*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t Tallowray::AddRef() { return ++references_; }

std::uint32_t Tallowray::Release() {
    const std::uint32_t left = --references_;
    if (left == 0) {
        // The last reference saves store-wide options set since the previous save. Errors are
        // trapped so that the object is still deleted when saving throws. Edits in current_ that
        // were not put into a profile are lost here.
        trap_errors([&] {
            store_.save(contents_);
            return S_OK;
        });
        delete this;
    }
    // The count comes from a local because the members no longer exist after the delete.
    return left;
}

// --- Properties ---

OptionValues& Tallowray::values_of(Option option) noexcept {
    // Profile options live in the working copy, printer and raster options in the store-wide set,
    // so a change to the latter applies whichever profile is actual.
    return info_of(option).scope == OptionScope::profile ? current_ : contents_.store_wide;
}

HRESULT Tallowray::get_option(Option option, BSTR* out) {
    return get_text(out, values_of(option).text(option));
}

HRESULT Tallowray::put_option(Option option, BSTR value) {
    return trap_errors([&] {
        values_of(option).set_text(option, text_of(value));
        return S_OK;
    });
}

HRESULT Tallowray::put_number(Option option, std::int32_t value) {
    // The check precedes the write, so a refused number leaves the old value in place.
    if (!info_of(option).accepts.takes(value))
        return E_INVALIDARG;
    values_of(option).set_number(option, value);
    return S_OK;
}

// --- Profiles ---

int Tallowray::find_profile(const std::string& name) const {
    const auto& profiles = contents_.profiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const OptionProfile& p) { return p.name == name; });
    return found == profiles.end() ? -1 : static_cast<int>(found - profiles.begin());
}

// Saves store-wide changes and picks up what other processes wrote. It leaves current_ alone, so
// pending profile edits are neither stored nor discarded.
HRESULT Tallowray::SaveData() {
    return trap_errors([&] {
        store_.save(contents_);
        return S_OK;
    });
}

HRESULT Tallowray::GetProfileName(std::int16_t profile, BSTR* name) {
    if (!name)
        return E_POINTER;
    if (profile < 0 || profile >= profile_count())
        return E_INVALIDARG;
    return get_text(name, contents_.profiles[static_cast<std::size_t>(profile)].name);
}

HRESULT Tallowray::AddProfile(BSTR* name) {
    if (!name)
        return E_POINTER;
    return trap_errors([&] {
        std::string text = text_of(*name);
        // The name is compared after text_of has cut it, so two names that differ only behind a
        // zero character count as duplicates. Saving matches profiles by name and relies on names
        // being unique.
        if (find_profile(text) >= 0 || profile_count() >= ProfileStore::max_profiles)
            return E_INVALIDARG;
        contents_.profiles.push_back(OptionProfile{std::move(text), current_});
        contents_.actual = profile_count() - 1;
        store_.save(contents_);
        // Read back through the merged index: if other processes have filled the store meanwhile,
        // the new profile is not added and another one is actual.
        current_ = contents_.profiles[static_cast<std::size_t>(contents_.actual)].options;
        return S_OK;
    });
}

HRESULT Tallowray::GetProfilesCount(std::int16_t* count) {
    // The cast loses nothing, since max_profiles is 32767, the largest 16-bit signed number.
    return get_value(count, static_cast<std::int16_t>(profile_count()));
}

HRESULT Tallowray::SetActual(std::int16_t actual) {
    if (actual < 0 || actual >= profile_count())
        return E_INVALIDARG;
    return trap_errors([&] {
        if (actual != contents_.actual) {
            contents_.actual = actual;
            store_.save(contents_);
        }
        // Uses contents_.actual, not the argument, because saving can move the profile: with 3
        // selected and profile 1 removed by another process, it is now at 2. Selecting the profile
        // already in use skips the save but still discards edits in current_.
        current_ = contents_.profiles[static_cast<std::size_t>(contents_.actual)].options;
        return S_OK;
    });
}

HRESULT Tallowray::GetActual(std::int16_t* actual) {
    return get_value(actual, static_cast<std::int16_t>(contents_.actual));
}

HRESULT Tallowray::IsProfileNameExist(BSTR* name, std::int32_t* exists) {
    if (!name || !exists)
        return E_POINTER;
    return trap_errors([&] {
        *exists = find_profile(text_of(*name)) >= 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT Tallowray::GetCurrentProfileName(BSTR* name) {
    return get_text(name, contents_.profiles[static_cast<std::size_t>(contents_.actual)].name);
}

HRESULT Tallowray::IsOptionsExist(std::int32_t* exists) {
    const auto& profiles = contents_.profiles;
    // Looks for a profile whose options equal the working copy; 0 therefore means that current_
    // holds a combination no profile has.
    const bool found = std::any_of(profiles.begin(), profiles.end(),
                                   [&](const OptionProfile& p) { return p.options == current_; });
    return get_value(exists, found ? 1 : 0);
}

HRESULT Tallowray::RemoveProfile(std::int16_t profile) {
    // Profile 0 must stay: a store whose Profile0 lacks the default name is reset when it is next
    // read.
    if (profile == 0 || profile >= profile_count())
        return E_INVALIDARG;
    return trap_errors([&] {
        if (profile > 0)
            contents_.profiles.erase(contents_.profiles.begin() + profile);
        store_.save(contents_);
        return S_OK;
    });
}

HRESULT Tallowray::RemoveProfileWithName(BSTR* name) {
    if (!name)
        return E_POINTER;
    return trap_errors([&] {
        const int index = find_profile(text_of(*name));
        // Covers both an unknown name (-1) and the default profile (0).
        if (index <= 0)
            return E_INVALIDARG;
        contents_.profiles.erase(contents_.profiles.begin() + index);
        store_.save(contents_);
        return S_OK;
    });
}

HRESULT Tallowray::UpdateProfile() {
    return trap_errors([&] {
        // The profile must be changed before saving, as the save writes only differences from its
        // baseline. If another process has removed this profile, the merge does not bring it back.
        contents_.profiles[static_cast<std::size_t>(contents_.actual)].options = current_;
        store_.save(contents_);
        return S_OK;
    });
}

} // namespace tallowray
