/*
 * Turns result codes into text for people to read, either as hexadecimal digits or as a symbolic
 * name looked up in a fixed table.
 */
#include "platform/com/hresult.hpp"

#include "platform/number_text.hpp"

namespace com {

std::string format_hresult(HRESULT hr) {
    // The cast keeps the bit pattern, so the negative value -2147024809 comes out as "80070057"
    // with no minus sign.
    return platform::hex_text(static_cast<std::uint32_t>(hr), 8, /*capitals=*/true);
}

const char* hresult_name(HRESULT hr) noexcept {
    struct Named {
        HRESULT value;
        const char* name;
    };
    // Kept by hand next to the constants in the header: a new constant has no name until it gets a
    // row here.
    static constexpr Named names[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
        {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
        {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
        {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
        {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE"},
    };
    for (const Named& named : names)
        if (named.value == hr)
            return named.name;
    // An unknown code gives an empty string and never null, so callers can print the result
    // unchecked; format_hresult still shows its number.
    return "";
}

} // namespace com
