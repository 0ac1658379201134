// regsvr: registers or unregisters an in-process server library.
//     regsvr LIBRARY       calls the library's DllRegisterServer
//     regsvr -u LIBRARY    calls its DllUnregisterServer
// With --system (before or after -u) the registration goes into the system-wide store that
// every user's programs read after their own (the first of platform::RegistryStore::
// system_paths(), /etc/xdg/brindlewick/registry by default), readable by all; installers run
// it as root.
// Exit code 0 on success; 1 with one line on standard error otherwise.
#include "platform/com/hresult.hpp"
#include "platform/com/unknown.hpp"
#include "platform/registry.hpp"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "regsvr: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool system_wide = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-u" && !unregister && library.empty())
            unregister = true;
        else if (argument == "--system" && !system_wide && library.empty())
            system_wide = true;
        else if (library.empty() && !argument.empty() && argument.front() != '-')
            library = argument;
        else
            return fail("usage: regsvr [-u] [--system] LIBRARY");
    }
    if (library.empty())
        return fail("usage: regsvr [-u] [--system] LIBRARY");

    if (system_wide) {
        // The server writes into the store of XDG_CONFIG_HOME: point that at the system-wide
        // folder, and let every user read what is made there.
        const std::filesystem::path store = platform::RegistryStore::system_paths().front();
        const std::string folder = store.parent_path().parent_path().string();
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::umask(022);
    }

    // An absolute path, so that the library is loaded from exactly this file and never
    // searched for along the library path.
    std::error_code error;
    const std::string path = std::filesystem::absolute(library, error).lexically_normal().string();
    if (error || library.empty())
        return fail("cannot load " + library);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return fail("cannot load " + library + ": " + (reason ? reason : "unknown error"));
    }
    const char* const function = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto entry = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(handle, function));
    if (!entry)
        return fail(library + " does not export " + function);
    const com::HRESULT hr = entry();
    if (com::failed(hr))
        return fail(std::string(function) + " in " + library +
                    " failed: " + com::format_hresult(hr));
    return 0;
}
