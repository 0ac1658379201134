// ITallowray's dispatch side: every member reachable by name and DISPID through IDispatch.
#include "options/tallowray.hpp"

#include "platform/com/trap_errors.hpp"

#include <array>
#include <string_view>
#include <type_traits>

namespace tallowray {

namespace {

using com::DISPID;
using com::Variant;
using com::VarType;

// Types other than int16_t and BSTR fall through to i4, so an option of a new kind, such as a
// floating-point one, needs its own branch here and in the two functions below.
template <class T> constexpr VarType var_type() {
    if constexpr (std::is_same_v<T, std::int16_t>)
        return VarType::i2;
    else if constexpr (std::is_same_v<T, BSTR>)
        return VarType::bstr;
    else
        return VarType::i4; // long and the 32-bit enumerations
}

// The value of a variant that already has type var_type<T>(); a BSTR stays the variant's.
template <class T> T value_of(const Variant& v) {
    // The variant's type is not checked here; Invoke converts the argument to the member's type
    // before a put reaches this.
    if constexpr (std::is_same_v<T, std::int16_t>)
        return v.i2;
    else if constexpr (std::is_same_v<T, BSTR>)
        return v.bstr;
    else
        return static_cast<T>(v.i4);
}

// A variant holding `value`; takes ownership of a BSTR.
template <class T> Variant variant_of(T value) {
    if constexpr (std::is_same_v<T, std::int16_t>)
        return Variant::from_i2(value);
    else if constexpr (std::is_same_v<T, BSTR>)
        return Variant::from_bstr(value);
    else
        return Variant::from_i4(static_cast<std::int32_t>(value));
}

// One row of the dispatch table. A property has `get` and `put` and a null `call`; a method has
// only `call`. Invoke tells the two apart by these pointers.
struct Member {
    DISPID id;
    std::string_view name;
    VarType type;      // a property's type, or a method's result (empty: none)
    VarType parameter; // a method's one argument (empty: none)
    HRESULT (*get)(ITallowray&, Variant& result);                     // properties
    HRESULT (*put)(ITallowray&, const Variant& value);                // properties
    HRESULT (*call)(ITallowray&, Variant& argument, Variant& result); // methods
};

// The accessors are template arguments, not captured values, so the lambdas stay captureless and
// convert to the plain function pointers that a constexpr table can hold.
template <class T, HRESULT (ITallowray::*Get)(T*), HRESULT (ITallowray::*Put)(T)>
constexpr Member property(DISPID id, std::string_view name) {
    return Member{
        id,
        name,
        var_type<T>(),
        VarType::empty,
        [](ITallowray& object, Variant& result) {
            T value{};
            const HRESULT hr = (object.*Get)(&value);
            // On failure the result is left alone; Invoke has already cleared it.
            if (com::succeeded(hr))
                result = variant_of(value);
            return hr;
        },
        [](ITallowray& object, const Variant& value) { return (object.*Put)(value_of<T>(value)); },
        nullptr,
    };
}

constexpr Member method(DISPID id, std::string_view name, VarType result, VarType parameter,
                        HRESULT (*call)(ITallowray&, Variant&, Variant&)) {
    // The null `put` is what makes Invoke refuse a property assignment to a method.
    return Member{id, name, result, parameter, nullptr, nullptr, call};
}

// A method without arguments that gives one value (a BSTR result becomes the variant's).
template <class T, HRESULT (ITallowray::*Get)(T*)>
constexpr Member result_method(DISPID id, std::string_view name) {
    return method(id, name, var_type<T>(), VarType::empty,
                  [](ITallowray& object, Variant&, Variant& result) {
                      T value{};
                      const HRESULT hr = (object.*Get)(&value);
                      // Stored even when the call failed, so that a BSTR handed back anyway gets
                      // an owner; Invoke clears the result after a failure.
                      result = variant_of(value);
                      return hr;
                  });
}

using I = ITallowray;
using std::int16_t;
using std::int32_t;

// The profile methods, then every property of the option list.
constexpr std::array members = {
    method(43, "SaveData", VarType::empty, VarType::empty,
           [](I& o, Variant&, Variant&) { return o.SaveData(); }),
    method(7, "GetProfileName", VarType::bstr, VarType::i2,
           [](I& o, Variant& profile, Variant& result) {
               // Starts null, so the variant gets a null string if the call sets nothing. As
               // above, ownership passes to the result whether or not the call succeeded.
               BSTR name = nullptr;
               const HRESULT hr = o.GetProfileName(profile.i2, &name);
               result = Variant::from_bstr(name);
               return hr;
           }),
    method(8, "AddProfile", VarType::empty, VarType::bstr,
           [](I& o, Variant& name, Variant&) { return o.AddProfile(&name.bstr); }),
    result_method<int16_t, &I::GetProfilesCount>(9, "GetProfilesCount"),
    method(10, "SetActual", VarType::empty, VarType::i2,
           [](I& o, Variant& actual, Variant&) { return o.SetActual(actual.i2); }),
    result_method<int16_t, &I::GetActual>(11, "GetActual"),
    method(12, "IsProfileNameExist", VarType::i4, VarType::bstr,
           [](I& o, Variant& name, Variant& result) {
               int32_t exists = 0;
               const HRESULT hr = o.IsProfileNameExist(&name.bstr, &exists);
               result = Variant::from_i4(exists);
               return hr;
           }),
    result_method<BSTR, &I::GetCurrentProfileName>(13, "GetCurrentProfileName"),
    result_method<int32_t, &I::IsOptionsExist>(14, "IsOptionsExist"),
    method(15, "RemoveProfile", VarType::empty, VarType::i2,
           [](I& o, Variant& profile, Variant&) { return o.RemoveProfile(profile.i2); }),
    method(16, "RemoveProfileWithName", VarType::empty, VarType::bstr,
           [](I& o, Variant& name, Variant&) { return o.RemoveProfileWithName(&name.bstr); }),
    method(17, "UpdateProfile", VarType::empty, VarType::empty,
           [](I& o, Variant&, Variant&) { return o.UpdateProfile(); }),
#define TALLOWRAY_DISPATCH_PROPERTY(name, dispid, type, ...)                                       \
    property<type, &I::get_##name, &I::put_##name>(dispid, #name),
    TALLOWRAY_OPTIONS(TALLOWRAY_DISPATCH_PROPERTY)
#undef TALLOWRAY_DISPATCH_PROPERTY
};
// Twelve methods and one property per option. It catches a row added or lost on one side, but not
// two rows with the same DISPID.
static_assert(members.size() == option_count + 12);

// The pointer refers to the static table and stays valid for the whole run. If two rows shared an
// id, the first would win.
const Member* member_by_id(DISPID id) {
    for (const Member& member : members)
        if (member.id == id)
            return &member;
    return nullptr;
}

// ASCII letters match without regard to case, as automation names do.
bool same_name(std::string_view name, const char16_t* text) {
    // Folds A to Z only, so the match does not depend on the locale.
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    // `text` ends at its zero, which is tested before each comparison so that a shorter name is
    // never read past. The last test refuses a longer one: "getactual" matches GetActual,
    // "GetActualX" does not.
    std::size_t i = 0;
    for (; i < name.size(); ++i)
        if (text[i] == u'\0' || fold(text[i]) != fold(static_cast<char16_t>(name[i])))
            return false;
    return text[i] == u'\0';
}

} // namespace

// Zero announces that there is no type information, in keeping with GetTypeInfo's refusal.
HRESULT Tallowray::GetTypeInfoCount(unsigned* count) {
    if (!count)
        return com::E_POINTER;
    *count = 0;
    return com::S_OK;
}

HRESULT Tallowray::GetTypeInfo(unsigned, std::uint32_t, void** type_info) {
    if (type_info)
        *type_info = nullptr;
    return com::E_NOTIMPL;
}

HRESULT Tallowray::GetIDsOfNames(const com::Guid& iid, const char16_t* const* names, unsigned count,
                                 std::uint32_t, DISPID* ids) {
    // The interface id is a reserved argument that automation requires to be IID_NULL; Invoke
    // applies the same rule.
    if (iid != com::IID_NULL)
        return com::DISP_E_UNKNOWNINTERFACE;
    if (count > 0 && (!names || !ids))
        return com::E_POINTER;
    // The loop runs on after an unknown name, so every id is filled in. For "SetActual" followed
    // by a parameter name, the ids are 10 and DISPID_UNKNOWN, and the call returns
    // DISP_E_UNKNOWNNAME.
    HRESULT hr = com::S_OK;
    for (unsigned i = 0; i < count; ++i) {
        ids[i] = com::DISPID_UNKNOWN;
        // Only the member name is looked up; no member has named parameters.
        if (i == 0 && names[0])
            for (const Member& member : members)
                if (same_name(member.name, names[0]))
                    ids[0] = member.id;
        if (ids[i] == com::DISPID_UNKNOWN)
            hr = com::DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Checks the request first, then takes one of three paths: property put, property get or method
// call. The order matters, since the conversion reads the first argument and the handlers read
// variant fields without checking their type.
HRESULT Tallowray::Invoke(DISPID id, const com::Guid& iid, std::uint32_t, std::uint16_t flags,
                          com::DispParams* params, Variant* result, void*, unsigned* arg_error) {
    if (iid != com::IID_NULL)
        return com::DISP_E_UNKNOWNINTERFACE;
    const Member* member = member_by_id(id);
    if (!member)
        return com::DISP_E_MEMBERNOTFOUND;
    // Stands in for null `params`, which is treated as a call without arguments.
    com::DispParams no_arguments;
    if (!params)
        params = &no_arguments;
    if ((params->count > 0 && !params->args) || (params->named_count > 0 && !params->named_ids))
        return com::E_POINTER;
    // Automation clients label the new value of a property put with DISPID_PROPERTYPUT; no other
    // named argument is accepted.
    for (unsigned i = 0; i < params->named_count; ++i)
        if (params->named_ids[i] != com::DISPID_PROPERTYPUT)
            return com::DISP_E_PARAMNOTFOUND;

    return com::trap_errors([&] {
        // Takes the result when the caller passed no place for one, so the handlers can write to
        // `out` without a null test.
        Variant discarded;
        Variant& out = result ? *result : discarded;
        // The one argument, converted to `type`.
        Variant argument;
        // Reads args[0], so the argument count must be checked before each use. The error index is
        // 0 because there is just one argument.
        const auto convert = [&](VarType type) {
            const HRESULT hr = com::change_type(argument, params->args[0], type);
            if (com::failed(hr) && arg_error)
                *arg_error = 0;
            return hr;
        };

        // Tested before the other flags, so a request that combines put with get or method is a
        // put. This path leaves the caller's result untouched.
        if (flags & com::DISPATCH_PROPERTYPUT) {
            if (!member->put)
                return com::DISP_E_MEMBERNOTFOUND;
            if (params->count != 1)
                return com::DISP_E_BADPARAMCOUNT;
            if (const HRESULT hr = convert(member->type); com::failed(hr))
                return hr;
            return member->put(*this, argument);
        }
        // Either flag serves for both kinds of member, because script clients often send the two
        // together when they cannot tell a property from a method.
        if (!(flags & (com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET)))
            return com::DISP_E_MEMBERNOTFOUND;
        // Done before the count and conversion checks, so a request refused by them returns an
        // empty result and not an old value.
        out.clear();
        if (member->get) {
            if (params->count != 0)
                return com::DISP_E_BADPARAMCOUNT;
            return member->get(*this, out);
        }
        // Too few and too many arguments give different errors: SetActual with none returns
        // DISP_E_PARAMNOTOPTIONAL, while SetActual with two or GetActual with one returns
        // DISP_E_BADPARAMCOUNT.
        const unsigned wanted = member->parameter == VarType::empty ? 0 : 1;
        if (params->count < wanted)
            return com::DISP_E_PARAMNOTOPTIONAL;
        if (params->count > wanted)
            return com::DISP_E_BADPARAMCOUNT;
        // The handlers use the i2 or bstr field directly, some passing its address on, so the
        // argument must have the declared type by now.
        if (wanted == 1)
            if (const HRESULT hr = convert(member->parameter); com::failed(hr))
                return hr;
        const HRESULT hr = member->call(*this, argument, out);
        // Method handlers may have stored a value despite failing; the caller must not see it.
        if (com::failed(hr))
            out.clear();
        return hr;
    });
}

} // namespace tallowray
