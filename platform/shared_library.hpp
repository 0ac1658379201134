#pragma once

#include <string>

namespace platform {

// A shared library opened on demand (dlopen, every symbol bound at once) and kept for the
// life of the process: libraries that only some runs need are not loaded by the others.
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

} // namespace platform
