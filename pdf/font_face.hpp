#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct hb_face_t;
struct hb_font_t;

namespace pdf {

// A TrueType face of a font file on this system, read with HarfBuzz: what a PDF needs to show
// text in it and to embed a subset of it. Immutable once loaded and safe to share between
// threads (the glyph-to-text map is built under a lock on first use).
class FontFace {
public:
    // Loads face `index` of the font file at `path`; nullptr when the file cannot be read or
    // the face has no TrueType outlines (a 'glyf' table) to embed.
    static std::shared_ptr<const FontFace> load(const std::string& path, unsigned index);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const noexcept { return path_; }
    unsigned index() const noexcept { return index_; }

    // The glyph the face's character map gives `c`; nullopt when it has none.
    std::optional<std::uint16_t> glyph(char32_t c) const;
    unsigned glyph_count() const noexcept { return glyph_count_; }
    // Horizontal advance of a glyph, in em.
    double advance(std::uint16_t glyph) const;
    // The character a glyph shows, from the face's character map (the lowest one when several
    // share it); nullopt for glyphs no character maps to.
    std::optional<char32_t> character(std::uint16_t glyph) const;

    // The face's PostScript name (letters, digits, '-' and '_' only); never empty.
    const std::string& postscript_name() const noexcept { return postscript_name_; }

    // Font-wide values for a font descriptor, in thousandths of an em.
    struct Descriptor {
        int ascent = 0;
        int descent = 0;
        int cap_height = 0;
        int bbox[4] = {0, 0, 0, 0};
        double italic_angle = 0;
        bool fixed_pitch = false;
        bool serif = false;
        bool italic = false;
        bool bold = false;
    };
    const Descriptor& descriptor() const noexcept { return descriptor_; }

    // A font program holding `glyphs` (and glyph 0) at their own glyph numbers, without hints
    // or layout tables; empty when the subsetter fails.
    std::string subset(const std::set<std::uint16_t>& glyphs) const;

private:
    FontFace() = default;

    std::string path_;
    unsigned index_ = 0;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    unsigned glyph_count_ = 0;
    double units_per_em_ = 1000;
    std::string postscript_name_;
    Descriptor descriptor_;

    mutable std::once_flag characters_built_;
    mutable std::map<std::uint16_t, char32_t> characters_;
};

} // namespace pdf
