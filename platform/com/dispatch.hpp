#pragma once

#include "platform/com/guid.hpp"
#include "platform/com/hresult.hpp"
#include "platform/com/unknown.hpp"
#include "platform/com/variant.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace com {

using DISPID = std::int32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
// The named argument that carries the new value of a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

// The arguments of one Invoke. As in every automation call, `args` holds the arguments in
// reverse order (the last argument first); the first `named_count` of them are named by
// `named_ids` (a property put names its value DISPID_PROPERTYPUT).
struct DispParams {
    Variant* args = nullptr;
    const DISPID* named_ids = nullptr;
    unsigned count = 0;
    unsigned named_count = 0;
};

// Late-bound calls by member name and number.
class IDispatch : public IUnknown {
public:
    static constexpr Guid iid = guid("{00020400-0000-0000-C000-000000000046}");

    // Our objects carry no type information: the count is 0 and GetTypeInfo is E_NOTIMPL.
    virtual HRESULT GetTypeInfoCount(unsigned* count) = 0;
    virtual HRESULT GetTypeInfo(unsigned index, std::uint32_t locale, void** type_info) = 0;
    // Maps member names (zero-terminated UTF-16, matched without regard to case) to their
    // numbers; DISP_E_UNKNOWNNAME and DISPID_UNKNOWN for a name that is not a member.
    virtual HRESULT GetIDsOfNames(const Guid& iid, const char16_t* const* names, unsigned count,
                                  std::uint32_t locale, DISPID* ids) = 0;
    // Calls a member. `flags` says how (method, property get, property put); `result` may be
    // null when the caller wants no value; `exception_info` is not used; `arg_error` receives
    // the index (in `params->args`) of an argument that could not be converted.
    virtual HRESULT Invoke(DISPID member, const Guid& iid, std::uint32_t locale,
                           std::uint16_t flags, DispParams* params, Variant* result,
                           void* exception_info, unsigned* arg_error) = 0;

protected:
    ~IDispatch() = default;
};

// The interface id that Invoke and GetIDsOfNames expect in their reserved parameter.
inline constexpr Guid IID_NULL{};

// --- Calling side -------------------------------------------------------------------------

// The number of a member given by its UTF-8 name.
HRESULT dispatch_id(IDispatch* object, std::string_view name, DISPID& id);

// Calls `name` with `args` in natural order (first argument first). `flags` is one of the
// DISPATCH_ values or a combination; a property put passes its value as the one argument.
HRESULT dispatch_call(IDispatch* object, std::string_view name, std::uint16_t flags,
                      std::vector<Variant> args, Variant& result);

} // namespace com
