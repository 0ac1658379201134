#pragma once

#include "options/profile_store.hpp"
#include "tallowray/itallowray.hpp"

#include <atomic>
#include <cstdint>

namespace tallowray {

// The options object. It reads its store when it is made (ProfileStore::default_file(), the
// same for every program) and writes back what it changed when its last reference goes. Calls
// come on the thread that made it; it holds no locks.
class Tallowray final : public ITallowray {
public:
    // Opens the store; throws only std::bad_alloc.
    Tallowray();

    // Objects alive in this process (for DllCanUnloadNow).
    static int live_objects() noexcept;

    // IUnknown
    HRESULT QueryInterface(const com::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IDispatch
    HRESULT GetTypeInfoCount(unsigned* count) override;
    HRESULT GetTypeInfo(unsigned index, std::uint32_t locale, void** type_info) override;
    HRESULT GetIDsOfNames(const com::Guid& iid, const char16_t* const* names, unsigned count,
                          std::uint32_t locale, com::DISPID* ids) override;
    HRESULT Invoke(com::DISPID member, const com::Guid& iid, std::uint32_t locale,
                   std::uint16_t flags, com::DispParams* params, com::Variant* result,
                   void* exception_info, unsigned* arg_error) override;

    // ITallowray: the properties, each one call of get_option or put_option.
#define TALLOWRAY_OVERRIDE_PROPERTY(name, dispid, type, ...)                                       \
    HRESULT get_##name(type* value) override { return get_option(Option::name, value); }           \
    HRESULT put_##name(type value) override { return put_option(Option::name, value); }
    TALLOWRAY_OPTIONS(TALLOWRAY_OVERRIDE_PROPERTY)
#undef TALLOWRAY_OVERRIDE_PROPERTY

    // ITallowray: the profiles.
    HRESULT SaveData() override;
    HRESULT GetProfileName(std::int16_t profile, BSTR* name) override;
    HRESULT AddProfile(BSTR* name) override;
    HRESULT GetProfilesCount(std::int16_t* count) override;
    HRESULT SetActual(std::int16_t actual) override;
    HRESULT GetActual(std::int16_t* actual) override;
    HRESULT IsProfileNameExist(BSTR* name, std::int32_t* exists) override;
    HRESULT GetCurrentProfileName(BSTR* name) override;
    HRESULT IsOptionsExist(std::int32_t* exists) override;
    HRESULT RemoveProfile(std::int16_t profile) override;
    HRESULT RemoveProfileWithName(BSTR* name) override;
    HRESULT UpdateProfile() override;

private:
    ~Tallowray();
    Tallowray(const Tallowray&) = delete;
    Tallowray& operator=(const Tallowray&) = delete;

    // Where `option` lives: the current options or the store-wide settings.
    OptionValues& values_of(Option option) noexcept;

    // A property's get: its value, or E_POINTER for a null `out`.
    HRESULT get_option(Option option, BSTR* out);
    template <class T> HRESULT get_option(Option option, T* out) {
        if (!out)
            return com::E_POINTER;
        *out = static_cast<T>(values_of(option).number(option));
        return com::S_OK;
    }
    // A property's put: E_INVALIDARG for a number the option does not accept.
    HRESULT put_option(Option option, BSTR value);
    template <class T> HRESULT put_option(Option option, T value) {
        return put_number(option, static_cast<std::int32_t>(value));
    }
    HRESULT put_number(Option option, std::int32_t value);

    // Index of the first profile named `name`, or -1.
    int find_profile(const std::string& name) const;
    int profile_count() const noexcept { return static_cast<int>(contents_.profiles.size()); }

    std::atomic<std::uint32_t> references_{1};
    ProfileStore store_;
    StoreContents contents_;
    ProfileOptions current_;
};

} // namespace tallowray
