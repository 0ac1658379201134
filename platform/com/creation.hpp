#pragma once

#include "platform/com/guid.hpp"
#include "platform/com/hresult.hpp"
#include "platform/com/ptr.hpp"

#include <string_view>

namespace com {

// Makes objects of registered in-process classes, as the classic creation does:
// class -> Classes\CLSID\{clsid}\InprocServer32 -> dlopen -> the library's exported
// DllGetClassObject -> IClassFactory::CreateInstance -> the interface asked for.
// The classes root of the user's registry store is read anew on every call, then those of the
// system-wide stores (platform::RegistryStore::system_paths()): the first store that knows a
// ProgID or a class answers for it. Libraries stay loaded
// for the life of the process. The calling thread must be inside an apartment
// (CO_E_NOTINITIALIZED otherwise).
//
// Failures, always as an HRESULT and with `*object` null:
//   REGDB_E_CLASSNOTREG   the ProgID or the class is not registered (or has no library)
//   CO_E_DLLNOTFOUND      the registered library cannot be loaded
//   CO_E_ERRORINDLL       the library does not export DllGetClassObject
//   E_NOINTERFACE         the object does not have the interface
//   anything the server's factory returns
HRESULT get_class_object(const Guid& clsid, const Guid& iid, void** object) noexcept;
HRESULT create_instance(const Guid& clsid, const Guid& iid, void** object) noexcept;

// The same by ProgID ("Tallowray") or by the braced CLSID text.
HRESULT create_instance(std::string_view prog_id, const Guid& iid, void** object) noexcept;

// The CLSID of a ProgID; CO_E_CLASSSTRING when it is not registered.
HRESULT clsid_from_prog_id(std::string_view prog_id, Guid& clsid) noexcept;

template <class T> HRESULT create_instance(std::string_view prog_id, Ptr<T>& object) noexcept {
    return create_instance(prog_id, T::iid, object.out_void());
}

} // namespace com
