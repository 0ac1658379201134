#pragma once

#include <string>

namespace platform {

// A shared library opened on demand (dlopen) and kept for the life of the process: libraries
// that only some runs need are not loaded by the others. Its own references are bound as they
// are first used, as for a library the program links; the functions the program takes from
// it are looked up at once (`bind`), so a missing one is found before anything runs.
class SharedLibrary {
public:
    // Opens `name`, a file name the loader searches for ("libfontconfig.so.1") or a path;
    // false with the loader's reason in `reason` when it cannot.
    bool open(const std::string& name, std::string& reason);

    // The address of `symbol`; nullptr with the reason when the library lacks it.
    void* symbol(const char* symbol, std::string& reason) const;

    // Points `function` at `symbol`; false with the reason when the library lacks it.
    template <typename Function>
    bool bind(Function& function, const char* symbol, std::string& reason) const {
        function = reinterpret_cast<Function>(this->symbol(symbol, reason));
        return function != nullptr;
    }

private:
    std::string name_;
    void* handle_ = nullptr;
};

// A table of functions taken from libraries opened on demand: `Bind` opens them and fills
// the table, returning false with the reason when a library or a function is missing.
template <typename Functions> struct BoundFunctions {
    Functions functions{};
    bool complete = false;
    std::string reason;
};

// The table, bound on the first call from any thread. It is never destroyed, so code that
// runs while the process ends (closing a file kept open) can still call through it.
template <typename Functions, bool (*Bind)(Functions&, std::string&)>
const BoundFunctions<Functions>& bound_functions() {
    static const BoundFunctions<Functions>* const bound = [] {
        auto* table = new BoundFunctions<Functions>;
        table->complete = Bind(table->functions, table->reason);
        return table;
    }();
    return *bound;
}

// Ends the process for a call into a library that could not be loaded: callers ask
// `functions_available` first and report the reason, so reaching this is a fault of the program.
[[noreturn]] void library_missing(const std::string& reason) noexcept;

// True once the table is bound (binding it on the first call); false with the reason.
template <typename Functions, bool (*Bind)(Functions&, std::string&)>
bool functions_available(std::string& reason) {
    const BoundFunctions<Functions>& bound = bound_functions<Functions, Bind>();
    if (!bound.complete)
        reason = bound.reason;
    return bound.complete;
}

// The table, for code that runs only once `functions_available` said yes.
template <typename Functions, bool (*Bind)(Functions&, std::string&)>
const Functions& bound_table() noexcept {
    const BoundFunctions<Functions>& bound = bound_functions<Functions, Bind>();
    if (!bound.complete)
        library_missing(bound.reason);
    return bound.functions;
}

} // namespace platform
