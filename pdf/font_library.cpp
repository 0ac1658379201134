/*
 * Opens fontconfig, HarfBuzz and its subsetter and fills one FontLibrary table with their
 * functions. Callers go through font_library first, since loaded_font_library has no way to report
 * a failure.
 */
#include "pdf/font_library.hpp"

#include "platform/shared_library.hpp"

namespace pdf {

namespace {

bool bind(FontLibrary& functions, std::string& reason) {
    platform::SharedLibrary fontconfig;
    platform::SharedLibrary harfbuzz;
    platform::SharedLibrary subset;
    if (!fontconfig.open("libfontconfig.so.1", reason) ||
        !harfbuzz.open("libharfbuzz.so.0", reason) ||
        !subset.open("libharfbuzz-subset.so.0", reason))
        return false;
// Each macro ends in &&, so the lists join into one condition closed by the final true, and the
// first function not found ends the lookup.
#define PDF_FONTCONFIG(name) fontconfig.bind(functions.name, #name, reason)&&
#define PDF_HARFBUZZ(name) harfbuzz.bind(functions.name, #name, reason)&&
#define PDF_SUBSET(name) subset.bind(functions.name, #name, reason)&&
    return PDF_FONTCONFIG_FUNCTIONS(PDF_FONTCONFIG) PDF_HARFBUZZ_FUNCTIONS(PDF_HARFBUZZ)
        PDF_HARFBUZZ_SUBSET_FUNCTIONS(PDF_SUBSET) true;
#undef PDF_FONTCONFIG
#undef PDF_HARFBUZZ
#undef PDF_SUBSET
}

} // namespace

const FontLibrary* font_library(std::string& reason) {
    if (!platform::functions_available<FontLibrary, bind>(reason))
        return nullptr;
    return &platform::bound_table<FontLibrary, bind>();
}

const FontLibrary& loaded_font_library() noexcept {
    return platform::bound_table<FontLibrary, bind>();
}

} // namespace pdf
