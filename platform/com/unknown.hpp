#pragma once

#include "platform/com/guid.hpp"
#include "platform/com/hresult.hpp"

#include <cstdint>

namespace com {

// The root of every interface. Objects count their references: AddRef and Release return
// the new count (for diagnostics only), and the Release that drops it to zero destroys the
// object. QueryInterface hands out another interface of the same object, already AddRef'd,
// or stores null and returns E_NOINTERFACE. Interfaces are called across shared-library
// boundaries through their virtual table only, so they declare nothing but pure virtual
// functions; objects are never deleted through an interface pointer.
class IUnknown {
public:
    static constexpr Guid iid = guid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Makes objects of one class; handed out by a server's DllGetClassObject.
class IClassFactory : public IUnknown {
public:
    static constexpr Guid iid = guid("{00000001-0000-0000-C000-000000000046}");

    // `outer` must be null (no aggregation: CLASS_E_NOAGGREGATION otherwise).
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    // A lock keeps the server loaded while no object exists.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The four functions an in-process server exports with C linkage.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
}

} // namespace com
