/*
 * Calls a member of an automation object by its UTF-8 name: the name is first mapped to a number,
 * then Invoke is called with that number and the packed arguments.
 */
#include "platform/com/dispatch.hpp"

#include <algorithm>
#include <new>
#include <string>

namespace com {

HRESULT dispatch_id(IDispatch* object, std::string_view name, DISPID& id) {
    if (!object)
        return E_POINTER;
    try {
        const std::u16string wide = utf16_from_utf8(name);
        const char16_t* names[] = {wide.c_str()};
        return object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT dispatch_call(IDispatch* object, std::string_view name, std::uint16_t flags,
                      std::vector<Variant> args, Variant& result) {
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = dispatch_id(object, name, id); failed(hr))
        return hr;
    // Invoke expects the last argument first: (1, 2, 3) is passed as 3, 2, 1.
    std::reverse(args.begin(), args.end());
    DispParams params;
    params.args = args.data();
    params.count = static_cast<unsigned>(args.size());
    static constexpr DISPID put_id = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
        // DispParams holds only a pointer, so the id needs an address that outlives this block.
        params.named_ids = &put_id;
        params.named_count = 1;
    }
    unsigned arg_error = 0;
    result.clear();
    return object->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, &arg_error);
}

} // namespace com
