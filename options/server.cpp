// The server's four exports, its class factory and its registration.
#include "options/tallowray.hpp"

#include "platform/com/class_registry.hpp"
#include "platform/com/trap_errors.hpp"
#include "platform/registry.hpp"

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <new>
#include <optional>

namespace tallowray {

namespace {

using com::Guid;
using com::S_OK;

// Counts LockServer(true) calls not yet undone. DllCanUnloadNow needs it at zero along with the
// live object count.
std::atomic<int> server_locks{0};

// Makes Tallowray objects for COM clients. One static instance serves every request, so its
// reference counts are fixed numbers and releasing it never deletes anything.
class TallowrayFactory final : public com::IClassFactory {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (!object)
            return com::E_POINTER;
        if (iid == com::IUnknown::iid || iid == com::IClassFactory::iid) {
            *object = static_cast<com::IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return com::E_NOINTERFACE;
    }
    // The factory lives as long as the library.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    HRESULT CreateInstance(com::IUnknown* outer, const Guid& iid, void** object) override {
        if (!object)
            return com::E_POINTER;
        *object = nullptr;
        // The object cannot be made part of an outer one, so a non-null outer is refused before
        // anything is built.
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        return com::trap_errors([&] {
            auto* created = new Tallowray;
            const HRESULT hr = created->QueryInterface(iid, object);
            // Drops the creator's own reference. After a successful QueryInterface the caller's
            // reference keeps the object alive; after a failed one this is the last, and Release
            // deletes the object.
            created->Release();
            return hr;
        });
    }

    HRESULT LockServer(bool lock) override {
        // Calls must come in pairs: one lock without its unlock keeps DllCanUnloadNow at S_FALSE.
        if (lock)
            ++server_locks;
        else
            --server_locks;
        return S_OK;
    }
};

TallowrayFactory factory;

// This library's own file, as it was loaded.
std::optional<std::string> server_path() {
    Dl_info info{};
    // dladdr finds the loaded file that contains the given address, so the address of a function
    // in this library yields the library and not the host program.
    if (::dladdr(reinterpret_cast<void*>(&server_path), &info) == 0 || !info.dli_fname)
        return std::nullopt;
    std::error_code error;
    // The loader may report a relative name, which would mean nothing to a process started in
    // another folder. Normalising is textual: "/opt/a/../b.so" becomes "/opt/b.so", and symbolic
    // links stay unresolved.
    const auto path = std::filesystem::absolute(info.dli_fname, error);
    if (error)
        return std::nullopt;
    return path.lexically_normal().string();
}

// Registration and removal both build their record here, so they agree on the identifiers.
com::ClassRegistration class_registration(const std::string& path) {
    return {CLSID_Tallowray,
            "Tallowray Class",
            std::string(versioned_prog_id),
            std::string(prog_id),
            path,
            "Apartment",
            LIBID_Tallowray};
}

com::TypeLibraryRegistration type_library_registration(const std::string& path) {
    return {LIBID_Tallowray,
            "1.0",
            "Tallowray 1.0 Type Library",
            path,
            {{IID_ITallowray, "ITallowray"}}};
}

} // namespace

} // namespace tallowray

using namespace tallowray;

extern "C" {

com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid, void** object) {
    if (!clsid || !iid || !object)
        return com::E_POINTER;
    *object = nullptr;
    if (*clsid != CLSID_Tallowray)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    // The factory judges the interface: an unsupported iid gives E_NOINTERFACE and leaves *object
    // null.
    return factory.QueryInterface(*iid, object);
}

com::HRESULT DllCanUnloadNow() {
    // S_OK needs both counts at zero, as an object or a lock alone still relies on this code being
    // loaded.
    return Tallowray::live_objects() == 0 && server_locks == 0 ? com::S_OK : com::S_FALSE;
}

com::HRESULT DllRegisterServer() {
    return com::trap_errors([] {
        const auto path = server_path();
        if (!path)
            return com::SELFREG_E_CLASS;
        platform::RegistryStore store;
        // The type library is registered only once the class has been.
        const bool ok = com::register_class(store, class_registration(*path)) &&
                        com::register_type_library(store, type_library_registration(*path));
        return ok ? com::S_OK : com::SELFREG_E_CLASS;
    });
}

com::HRESULT DllUnregisterServer() {
    return com::trap_errors([] {
        // Unlike registration, removal goes ahead when the library's path cannot be found.
        const std::string path = server_path().value_or("");
        platform::RegistryStore store;
        const bool ok = com::unregister_class(store, class_registration(path)) &&
                        com::unregister_type_library(store, type_library_registration(path));
        return ok ? com::S_OK : com::SELFREG_E_CLASS;
    });
}

} // extern "C"
