#pragma once

#include "platform/com/guid.hpp"
#include "platform/registry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace com {

// The classes root: where classes, ProgIDs, interfaces and type libraries are registered,
// in the per-user registry store.
inline constexpr std::string_view classes_root = "Software\\Classes";

// Everything a class registers:
//   Classes\<prog_id>                        = description, \CLSID = {clsid}
//   Classes\<version_independent_prog_id>    = description, \CLSID = {clsid}, \CurVer = prog_id
//   Classes\CLSID\{clsid}                    = description, with the subkeys ProgID,
//       VersionIndependentProgID, Programmable, InprocServer32 = server_path (value
//       ThreadingModel) and TypeLib = {type_library} when there is one.
struct ClassRegistration {
    Guid clsid;
    std::string description;
    std::string prog_id;
    std::string version_independent_prog_id;
    std::string server_path;
    std::string threading_model;
    std::optional<Guid> type_library;
};

// A type library and the interfaces it describes:
//   Classes\TypeLib\{libid}\<version> = description, \0\linux = path, \FLAGS = "0",
//       \HELPDIR = the folder of path
//   Classes\Interface\{iid} = name, \TypeLib = {libid} (value Version)
struct TypeLibraryRegistration {
    struct Interface {
        Guid iid;
        std::string name;
    };
    Guid libid;
    std::string version;
    std::string description;
    std::string path;
    std::vector<Interface> interfaces;
};

// Writes or removes the keys above. Return false when the store cannot be written.
bool register_class(platform::RegistryStore& store, const ClassRegistration& entry);
bool unregister_class(platform::RegistryStore& store, const ClassRegistration& entry);
bool register_type_library(platform::RegistryStore& store, const TypeLibraryRegistration& entry);
bool unregister_type_library(platform::RegistryStore& store, const TypeLibraryRegistration& entry);

// The CLSID a ProgID names, or nullopt when the ProgID is not registered or its value is not
// a braced GUID.
std::optional<Guid> clsid_from_prog_id(const platform::RegistryStore& store,
                                       std::string_view prog_id);

// The server library registered for a class, or nullopt (also for an empty path).
std::optional<std::string> inproc_server_path(const platform::RegistryStore& store,
                                              const Guid& clsid);

} // namespace com
