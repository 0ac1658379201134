/*
 * Finds installed TrueType faces that can draw a character or that carry a requested family name.
 * Both lookups take the mutex, get a candidate list sorted by fontconfig and cached by face name,
 * boldness and italics, and load faces on demand into a second cache. The candidates' charsets
 * point into the font sets held in patterns_, so those sets have to live as long as the lists.
 * While the configuration is null, the lists are empty and both lookups give nullopt.
 */
#include "pdf/system_fonts.hpp"

#include "platform/com/bstr.hpp"

#include "pdf/font_library.hpp"

#include <algorithm>
#include <cctype>

namespace pdf {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which UTF-8
// bytes above 127 are where char is signed.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool wants_bold(const metafile::FontSpec& font) { return font.weight >= 600; }

const FontLibrary& fonts() noexcept { return loaded_font_library(); }

} // namespace

SystemFonts& SystemFonts::instance() {
    static SystemFonts fonts;
    return fonts;
}

SystemFonts::SystemFonts() {
    // Without the font libraries no face is found, as on a system without fonts: text is
    // shown in the standard fonts and what they lack is counted as not drawn.
    if (font_library(unavailable_))
        config_ = fonts().FcInitLoadConfigAndFonts();
}

const std::vector<SystemFonts::Candidate>&
SystemFonts::candidates(const metafile::FontSpec& wanted) {
    // Weights 600 and 900 share one entry, because only the bold flag goes into the search.
    const Key key{wanted.face, wants_bold(wanted), wanted.italic};
    const auto known = sorted_.find(key);
    if (known != sorted_.end())
        return known->second;
    // The entry is made before the search, so an empty outcome is remembered too and the early
    // returns below do not search again next time.
    std::vector<Candidate>& list = sorted_[key];
    auto* config = static_cast<FcConfig*>(config_);
    if (config == nullptr)
        return list;

    FcPattern* pattern = fonts().FcPatternCreate();
    const std::string family = com::utf8_from_utf16(wanted.face);
    if (!family.empty())
        fonts().FcPatternAddString(pattern, FC_FAMILY,
                                   reinterpret_cast<const FcChar8*>(family.c_str()));
    fonts().FcPatternAddInteger(pattern, FC_WEIGHT,
                                wants_bold(wanted) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fonts().FcPatternAddInteger(pattern, FC_SLANT,
                                wanted.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fonts().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's rules and then the defaults have to be applied before FcFontSort can
    // rank fonts against the pattern.
    fonts().FcConfigSubstitute(config, pattern, FcMatchPattern);
    fonts().FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts that add no new characters stay in the list and
    // named_face can still find them.
    FcFontSet* set = fonts().FcFontSort(config, pattern, FcFalse, nullptr, &result);
    fonts().FcPatternDestroy(pattern);
    if (set == nullptr)
        return list;
    patterns_.emplace_back(set,
                           [](void* s) { fonts().FcFontSetDestroy(static_cast<FcFontSet*>(s)); });
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        FcCharSet* charset = nullptr;
        if (fonts().FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            fonts().FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        // A font that states no format passes; one that states another format is dropped.
        if (fonts().FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(format)) != "TrueType")
            continue;
        Candidate c;
        c.path = reinterpret_cast<const char*>(file);
        int index = 0;
        fonts().FcPatternGetInteger(font, FC_INDEX, 0, &index);
        c.index = static_cast<unsigned>(std::max(0, index));
        FcChar8* name = nullptr;
        if (fonts().FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
            c.family = reinterpret_cast<const char*>(name);
        fonts().FcPatternGetInteger(font, FC_WEIGHT, 0, &c.weight);
        fonts().FcPatternGetInteger(font, FC_SLANT, 0, &c.slant);
        c.charset = charset;
        list.push_back(std::move(c));
    }
    return list;
}

std::optional<FoundFace> SystemFonts::found(const Candidate& candidate,
                                            const metafile::FontSpec& wanted) {
    const auto key = std::make_pair(candidate.path, candidate.index);
    auto known = faces_.find(key);
    // A null result of the load is stored as well, so a file that failed is not opened again.
    if (known == faces_.end())
        known = faces_.emplace(key, FontFace::load(candidate.path, candidate.index)).first;
    if (!known->second)
        return std::nullopt;
    FoundFace out;
    out.face = known->second;
    // A semibold face satisfies a bold request; a medium one is reported as needing emboldening.
    out.needs_bold = wants_bold(wanted) && candidate.weight < FC_WEIGHT_DEMIBOLD;
    out.needs_slant = wanted.italic && candidate.slant == FC_SLANT_ROMAN;
    return out;
}

std::optional<FoundFace> SystemFonts::face_for(const metafile::FontSpec& wanted, char32_t c) {
    const std::lock_guard lock(mutex_);
    for (const Candidate& candidate : candidates(wanted)) {
        if (!fonts().FcCharSetHasChar(static_cast<FcCharSet*>(candidate.charset), c))
            continue;
        // The charset is the quick test; the loaded face must have a glyph too, otherwise the next
        // candidate is tried.
        if (auto face = found(candidate, wanted); face && face->face->glyph(c))
            return face;
    }
    return std::nullopt;
}

std::optional<FoundFace> SystemFonts::named_face(const metafile::FontSpec& wanted) {
    const std::lock_guard lock(mutex_);
    const std::string family = lower(com::utf8_from_utf16(wanted.face));
    if (family.empty())
        return std::nullopt;
    for (const Candidate& candidate : candidates(wanted))
        if (lower(candidate.family) == family)
            return found(candidate, wanted);
    return std::nullopt;
}

} // namespace pdf
