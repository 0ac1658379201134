/*
 * Defines the result type that the COM functions return, its success and failure tests, and the
 * known codes. The sign alone decides the outcome, so callers can test codes that have no constant
 * here.
 */
#pragma once

#include <cstdint>
#include <string>

namespace com {

// The result of every COM call: zero or positive succeeds, negative (top bit set) fails.
using HRESULT = std::int32_t;

// The codes are written as unsigned bit patterns, too large for a positive int32; the cast keeps
// the bits, so 0x8007000E becomes -2147024882.
constexpr HRESULT make_hresult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

// S_FALSE is 1 and so counts as success; comparing with S_OK would wrongly treat it as a failure.
constexpr bool succeeded(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool failed(HRESULT hr) noexcept { return hr < 0; }

// The values our components return, with their classic numbers.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = make_hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = make_hresult(0x80004002);
inline constexpr HRESULT E_POINTER = make_hresult(0x80004003);
inline constexpr HRESULT E_FAIL = make_hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = make_hresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = make_hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = make_hresult(0x80070057);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = make_hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = make_hresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = make_hresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = make_hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = make_hresult(0x80020006);
inline constexpr HRESULT DISP_E_BADVARTYPE = make_hresult(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = make_hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = make_hresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = make_hresult(0x8002000F);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = make_hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = make_hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = make_hresult(0x80040154);
inline constexpr HRESULT SELFREG_E_CLASS = make_hresult(0x80040201);
inline constexpr HRESULT CO_E_NOTINITIALIZED = make_hresult(0x800401F0);
// Returned by clsid_from_prog_id for an unknown ProgID; create_instance reports
// REGDB_E_CLASSNOTREG in its place.
inline constexpr HRESULT CO_E_CLASSSTRING = make_hresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = make_hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = make_hresult(0x800401F9);
// Negative, so an Apartment that receives it skips uninitialize, as a refused initialize must not
// be matched.
inline constexpr HRESULT RPC_E_CHANGED_MODE = make_hresult(0x80010106);

// Eight capital hexadecimal digits, "80070057".
std::string format_hresult(HRESULT hr);

// The symbolic name of a value above ("E_INVALIDARG"), or empty for any other.
const char* hresult_name(HRESULT hr) noexcept;

} // namespace com
