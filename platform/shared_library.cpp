#include "platform/shared_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

std::string loader_error() {
    const char* error = ::dlerror();
    return error ? error : "the loader gave no reason";
}

} // namespace

bool SharedLibrary::open(const std::string& name, std::string& reason) {
    name_ = name;
    // Never closed: libraries such as fontconfig keep state that does not survive unloading.
    handle_ = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle_)
        return true;
    std::string words = loader_error();
    // The loader's words mostly begin with the name, which the reason names already.
    if (words.starts_with(name + ": "))
        words.erase(0, name.size() + 2);
    reason = "cannot load " + name + ": " + words;
    return false;
}

void* SharedLibrary::symbol(const char* symbol, std::string& reason) const {
    if (!handle_) {
        reason = "cannot find " + std::string(symbol) + ": " + name_ + " is not loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, symbol);
    if (!address)
        reason = name_ + " has no " + symbol + ": " + loader_error();
    return address;
}

void library_missing(const std::string& reason) noexcept {
    std::fprintf(stderr, "A library was called that is not loaded: %s\n", reason.c_str());
    std::abort();
}

} // namespace platform
