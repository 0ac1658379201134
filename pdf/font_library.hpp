/*
 * Declares a table of function pointers for fontconfig and HarfBuzz, built from three lists of
 * names, one for each library. The lists are the single source for both sides: here they become
 * the members of FontLibrary, and in font_library.cpp they become the lookups that fill those
 * members. Code first calls font_library and handles nullptr, and after that may use
 * loaded_font_library freely. The headers included here supply the types and signatures, while
 * calls go through the table.
 */
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <string>

namespace pdf {

// The functions of fontconfig and HarfBuzz that text in metafiles needs, from the libraries
// opened on first use: most documents hold no text, and a run that never shows any does not
// load them (nor FreeType, GLib and the rest they bring along).
#define PDF_FONTCONFIG_FUNCTIONS(X)                                                                \
    X(FcCharSetHasChar)                                                                            \
    X(FcConfigSubstitute)                                                                          \
    X(FcDefaultSubstitute)                                                                         \
    X(FcFontSetDestroy)                                                                            \
    X(FcFontSort)                                                                                  \
    X(FcInitLoadConfigAndFonts)                                                                    \
    X(FcPatternAddBool)                                                                            \
    X(FcPatternAddInteger)                                                                         \
    X(FcPatternAddString)                                                                          \
    X(FcPatternCreate)                                                                             \
    X(FcPatternDestroy)                                                                            \
    X(FcPatternGetCharSet)                                                                         \
    X(FcPatternGetInteger)                                                                         \
    X(FcPatternGetString)

// Each name here is looked up in libharfbuzz.so.0 under exactly this spelling. The lists put
// nothing between their entries, so the macro passed as X has to bring its own separator: a
// semicolon for the members, && for the lookups. A name the installed library lacks makes
// font_library fail as a whole, and then no face can be loaded, so adding a function here also
// raises what the system must provide.
#define PDF_HARFBUZZ_FUNCTIONS(X)                                                                  \
    X(hb_blob_create_from_file_or_fail)                                                            \
    X(hb_blob_destroy)                                                                             \
    X(hb_blob_get_data)                                                                            \
    X(hb_blob_get_length)                                                                          \
    X(hb_face_collect_unicodes)                                                                    \
    X(hb_face_create)                                                                              \
    X(hb_face_destroy)                                                                             \
    X(hb_face_get_glyph_count)                                                                     \
    X(hb_face_get_upem)                                                                            \
    X(hb_face_make_immutable)                                                                      \
    X(hb_face_reference_blob)                                                                      \
    X(hb_face_reference_table)                                                                     \
    X(hb_font_create)                                                                              \
    X(hb_font_destroy)                                                                             \
    X(hb_font_get_glyph_h_advance)                                                                 \
    X(hb_font_get_h_extents)                                                                       \
    X(hb_font_get_nominal_glyph)                                                                   \
    X(hb_font_make_immutable)                                                                      \
    X(hb_ot_metrics_get_position)                                                                  \
    X(hb_ot_name_get_utf8)                                                                         \
    X(hb_set_add)                                                                                  \
    X(hb_set_create)                                                                               \
    X(hb_set_destroy)                                                                              \
    X(hb_set_next)                                                                                 \
    X(hb_style_get_value)

// These come from libharfbuzz-subset.so.0, a library of its own, which is why they are listed
// apart. It is opened together with the other two, so text needs it to be present even before any
// subset is made. The sets and faces it hands out are ordinary HarfBuzz objects, used and released
// with functions of the list above.
#define PDF_HARFBUZZ_SUBSET_FUNCTIONS(X)                                                           \
    X(hb_subset_input_create_or_fail)                                                              \
    X(hb_subset_input_destroy)                                                                     \
    X(hb_subset_input_glyph_set)                                                                   \
    X(hb_subset_input_set)                                                                         \
    X(hb_subset_input_set_flags)                                                                   \
    X(hb_subset_or_fail)

// Members carry the names of the C functions, so a call reads like the direct one with the table
// in front. They are null until the lookup fills them.
struct FontLibrary {
// The leading :: picks the global function from the library's header, not the member being
// declared, so each pointer has exactly the header's signature. Being inside decltype, the name is
// not evaluated and does not make the program need that symbol when it is linked.
#define PDF_FONT_FUNCTION(name) decltype(&::name) name = nullptr;
    PDF_FONTCONFIG_FUNCTIONS(PDF_FONT_FUNCTION)
    PDF_HARFBUZZ_FUNCTIONS(PDF_FONT_FUNCTION)
    PDF_HARFBUZZ_SUBSET_FUNCTIONS(PDF_FONT_FUNCTION)
#undef PDF_FONT_FUNCTION
};

// The libraries, opened on the first call from any thread; nullptr when one of them or one of
// its functions is missing, with the reason in `reason`.
const FontLibrary* font_library(std::string& reason);

// The libraries once `font_library` has found them: for code that runs only after that.
const FontLibrary& loaded_font_library() noexcept;

} // namespace pdf
