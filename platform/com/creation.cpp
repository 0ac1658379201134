/*
 * Turns a CLSID or ProgID into a live object by way of the registry, a loaded server library and
 * its class factory. The ProgID form of create_instance resolves the name and passes on to the
 * CLSID form, which gets the factory from get_class_object. The map of loaded libraries is the
 * only state kept between calls, and a mutex guards it. Exceptions from lookup and loading are
 * turned into HRESULTs.
 */
#include "platform/com/creation.hpp"

#include "platform/com/apartment.hpp"
#include "platform/com/class_registry.hpp"
#include "platform/registry.hpp"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace com {

namespace {

// The stores whose classes root is read, the user's first: the first that knows a name
// answers for it.
std::vector<platform::RegistryStore> class_stores() {
    // One default-constructed store, the user's, goes in first; the order of this vector is the
    // order of the search.
    std::vector<platform::RegistryStore> stores(1);
    for (std::filesystem::path& path : platform::RegistryStore::system_paths())
        stores.emplace_back(std::move(path));
    return stores;
}

std::optional<std::string> find_server_path(const Guid& clsid) {
    for (const platform::RegistryStore& store : class_stores())
        if (auto path = inproc_server_path(store, clsid))
            return path;
    return std::nullopt;
}

std::optional<Guid> find_clsid(std::string_view prog_id) {
    for (const platform::RegistryStore& store : class_stores())
        if (const auto clsid = com::clsid_from_prog_id(store, prog_id))
            return clsid;
    return std::nullopt;
}

// Loaded server libraries by path; never unloaded, since objects and class factories from
// them may live as long as the process.
void* load_library(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    // Held across dlopen, so two threads asking for the same path cannot both load and record it.
    std::lock_guard lock(mutex);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // RTLD_NOW makes unresolved symbols fail here and not in a later call. RTLD_LOCAL keeps the
    // library's symbols out of the lookup for others, as every server exports the same entry name.
    // A failed load is not recorded, so the next call tries again.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        loaded.emplace(path, handle);
    return handle;
}

} // namespace

HRESULT get_class_object(const Guid& clsid, const Guid& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!is_initialized())
        return CO_E_NOTINITIALIZED;
    // The lookup allocates, and an exception leaving a noexcept function would end the process.
    try {
        const auto path = find_server_path(clsid);
        if (!path)
            return REGDB_E_CLASSNOTREG;
        void* library = load_library(*path);
        if (!library)
            return CO_E_DLLNOTFOUND;
        const auto get_object =
            reinterpret_cast<DllGetClassObjectFn>(::dlsym(library, "DllGetClassObject"));
        if (!get_object)
            return CO_E_ERRORINDLL;
        const HRESULT hr = get_object(&clsid, &iid, object);
        // Keeps the promise of a null object on failure whatever the server stored there.
        if (failed(hr))
            *object = nullptr;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT create_instance(const Guid& clsid, const Guid& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Ptr<IClassFactory> factory;
    // This call also makes the apartment check for this overload.
    if (const HRESULT hr = get_class_object(clsid, IClassFactory::iid, factory.out_void());
        failed(hr))
        return hr;
    // The null first argument means that no outer object aggregates the new one.
    const HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    if (failed(hr))
        *object = nullptr;
    return hr;
}

HRESULT clsid_from_prog_id(std::string_view prog_id, Guid& clsid) noexcept {
    try {
        const auto found = find_clsid(prog_id);
        if (!found)
            return CO_E_CLASSSTRING;
        // Written only on success; on failure the caller's value is unchanged.
        clsid = *found;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT create_instance(std::string_view prog_id, const Guid& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Checked before the name is resolved, so a thread outside an apartment gets this error even
    // for an unknown ProgID.
    if (!is_initialized())
        return CO_E_NOTINITIALIZED;
    Guid clsid;
    if (const auto braced = parse_guid(prog_id)) {
        clsid = *braced;
    } else if (const HRESULT hr = clsid_from_prog_id(prog_id, clsid); failed(hr)) {
        // An unknown ProgID is reported like an unregistered class; other failures, such as
        // E_OUTOFMEMORY, pass through.
        return hr == CO_E_CLASSSTRING ? REGDB_E_CLASSNOTREG : hr;
    }
    return create_instance(clsid, iid, object);
}

} // namespace com
