// regsvr: registers or unregisters an in-process server library.
//     regsvr LIBRARY       calls the library's DllRegisterServer
//     regsvr -u LIBRARY    calls its DllUnregisterServer
// Exit code 0 on success; 1 with one line on standard error otherwise.
#include "platform/com/hresult.hpp"
#include "platform/com/unknown.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "regsvr: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string library;
    if (argc == 2 && std::string_view(argv[1]) != "-u") {
        library = argv[1];
    } else if (argc == 3 && std::string_view(argv[1]) == "-u") {
        unregister = true;
        library = argv[2];
    } else {
        return fail("usage: regsvr [-u] LIBRARY");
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
