/*
 * Writes, removes and looks up the registry keys that tie ProgIDs, classes, interfaces and type
 * libraries together. Paths are built under the classes root by two small helpers, so
 * registration, removal and lookup agree on where an entry lives. A lookup takes two steps: a
 * ProgID leads to a CLSID, and the CLSID leads to the path of the server library. Nothing is
 * cached here; the store passed in holds all the state.
 */
#include "platform/com/class_registry.hpp"

#include <filesystem>

namespace com {

namespace {

std::string classes_key(std::string_view sub) {
    std::string key(classes_root);
    key += '\\';
    key += sub;
    return key;
}

std::string clsid_key(const Guid& clsid) { return classes_key("CLSID\\" + format_guid(clsid)); }

bool register_prog_id(platform::RegistryStore& store, std::string_view prog_id,
                      const ClassRegistration& entry, std::string_view current_version) {
    const std::string key = classes_key(prog_id);
    bool ok = store.set_string(key, "", entry.description);
    // The call stands before `&& ok` so that it runs even after an earlier failure. The functions
    // below keep this order too: one failed write does not stop the rest, but the result is false.
    ok = store.set_string(key + "\\CLSID", "", format_guid(entry.clsid)) && ok;
    // Filled only for the version-independent ProgID, whose CurVer names the versioned one; the
    // versioned ProgID is registered with an empty string and gets no CurVer.
    if (!current_version.empty())
        ok = store.set_string(key + "\\CurVer", "", current_version) && ok;
    return ok;
}

} // namespace

bool register_class(platform::RegistryStore& store, const ClassRegistration& entry) {
    bool ok = true;
    if (!entry.prog_id.empty())
        ok = register_prog_id(store, entry.prog_id, entry, "") && ok;
    if (!entry.version_independent_prog_id.empty())
        ok = register_prog_id(store, entry.version_independent_prog_id, entry, entry.prog_id) && ok;
    const std::string key = clsid_key(entry.clsid);
    ok = store.set_string(key, "", entry.description) && ok;
    if (!entry.prog_id.empty())
        ok = store.set_string(key + "\\ProgID", "", entry.prog_id) && ok;
    if (!entry.version_independent_prog_id.empty())
        ok = store.set_string(key + "\\VersionIndependentProgID", "",
                              entry.version_independent_prog_id) &&
             ok;
    // This key carries no value; its presence is the whole entry.
    ok = store.create_key(key + "\\Programmable") && ok;
    ok = store.set_string(key + "\\InprocServer32", "", entry.server_path) && ok;
    if (!entry.threading_model.empty())
        ok = store.set_string(key + "\\InprocServer32", "ThreadingModel", entry.threading_model) &&
             ok;
    if (entry.type_library)
        ok = store.set_string(key + "\\TypeLib", "", format_guid(*entry.type_library)) && ok;
    return ok;
}

bool unregister_class(platform::RegistryStore& store, const ClassRegistration& entry) {
    // Only the top key is named; removing the subkeys below it is left to delete_key.
    bool ok = store.delete_key(clsid_key(entry.clsid));
    if (!entry.prog_id.empty())
        ok = store.delete_key(classes_key(entry.prog_id)) && ok;
    if (!entry.version_independent_prog_id.empty())
        ok = store.delete_key(classes_key(entry.version_independent_prog_id)) && ok;
    return ok;
}

bool register_type_library(platform::RegistryStore& store, const TypeLibraryRegistration& entry) {
    const std::string libid = format_guid(entry.libid);
    // Version "1.0" gives Software\Classes\TypeLib\{libid}\1.0, so versions of one library sit
    // side by side.
    const std::string key = classes_key("TypeLib\\" + libid + "\\" + entry.version);
    bool ok = store.set_string(key, "", entry.description);
    ok = store.set_string(key + "\\0\\linux", "", entry.path) && ok;
    ok = store.set_string(key + "\\FLAGS", "", "0") && ok;
    // "/opt/app/server.so" gives "/opt/app"; a bare file name gives an empty string.
    ok = store.set_string(key + "\\HELPDIR", "",
                          std::filesystem::path(entry.path).parent_path().string()) &&
         ok;
    for (const auto& interface : entry.interfaces) {
        const std::string interface_key = classes_key("Interface\\" + format_guid(interface.iid));
        ok = store.set_string(interface_key, "", interface.name) && ok;
        // Points the interface back at its library; together with Version below it identifies the
        // library key written above.
        ok = store.set_string(interface_key + "\\TypeLib", "", libid) && ok;
        ok = store.set_string(interface_key + "\\TypeLib", "Version", entry.version) && ok;
    }
    return ok;
}

bool unregister_type_library(platform::RegistryStore& store, const TypeLibraryRegistration& entry) {
    bool ok = store.delete_key(classes_key("TypeLib\\" + format_guid(entry.libid)));
    for (const auto& interface : entry.interfaces)
        ok = store.delete_key(classes_key("Interface\\" + format_guid(interface.iid))) && ok;
    return ok;
}

std::optional<Guid> clsid_from_prog_id(const platform::RegistryStore& store,
                                       std::string_view prog_id) {
    // A backslash would turn the name into a path to some deeper key, so such a name is refused
    // before the store is read.
    if (prog_id.empty() || prog_id.find('\\') != std::string_view::npos)
        return std::nullopt;
    const auto text = store.get_string(classes_key(prog_id) + "\\CLSID", "");
    if (!text)
        return std::nullopt;
    return parse_guid(*text);
}

std::optional<std::string> inproc_server_path(const platform::RegistryStore& store,
                                              const Guid& clsid) {
    auto path = store.get_string(clsid_key(clsid) + "\\InprocServer32", "");
    // An empty path counts as not registered, which lets a search over several stores go on to the
    // next one.
    if (!path || path->empty())
        return std::nullopt;
    return path;
}

} // namespace com
