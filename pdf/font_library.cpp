#include "pdf/font_library.hpp"

#include "platform/shared_library.hpp"

#include <cstdlib>

namespace pdf {

namespace {

struct Opened {
    FontLibrary functions;
    bool complete = false;
    std::string reason;

    Opened() {
        platform::SharedLibrary fontconfig;
        platform::SharedLibrary harfbuzz;
        platform::SharedLibrary subset;
        if (!fontconfig.open("libfontconfig.so.1", reason) ||
            !harfbuzz.open("libharfbuzz.so.0", reason) ||
            !subset.open("libharfbuzz-subset.so.0", reason))
            return;
        bool bound = true;
#define PDF_BIND(library)                                                                          \
    [&](auto& function, const char* name) { bound = bound && library.bind(function, name, reason); }
        const auto from_fontconfig = PDF_BIND(fontconfig);
        const auto from_harfbuzz = PDF_BIND(harfbuzz);
        const auto from_subset = PDF_BIND(subset);
#undef PDF_BIND
#define PDF_FONTCONFIG(name) from_fontconfig(functions.name, #name);
#define PDF_HARFBUZZ(name) from_harfbuzz(functions.name, #name);
#define PDF_SUBSET(name) from_subset(functions.name, #name);
        PDF_FONTCONFIG_FUNCTIONS(PDF_FONTCONFIG)
        PDF_HARFBUZZ_FUNCTIONS(PDF_HARFBUZZ)
        PDF_HARFBUZZ_SUBSET_FUNCTIONS(PDF_SUBSET)
#undef PDF_FONTCONFIG
#undef PDF_HARFBUZZ
#undef PDF_SUBSET
        complete = bound;
    }
};

const Opened& opened() {
    static const Opened libraries;
    return libraries;
}

} // namespace

const FontLibrary* font_library(std::string& reason) {
    const Opened& libraries = opened();
    if (!libraries.complete) {
        reason = libraries.reason;
        return nullptr;
    }
    return &libraries.functions;
}

const FontLibrary& loaded_font_library() noexcept {
    const Opened& libraries = opened();
    if (!libraries.complete)
        std::abort(); // a face exists only once the libraries were found
    return libraries.functions;
}

} // namespace pdf
