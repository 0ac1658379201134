#pragma once

#include "pdf/font_face.hpp"
#include "pdf/object_writer.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// A glyph drawn in an embedded face and the text it stands for (empty when unknown).
struct GlyphUse {
    std::uint16_t glyph = 0;
    std::u32string text;
};

// The glyphs a document shows in one face, and the objects that embed them: a Type0 font with
// Identity-H encoding over a CIDFontType2 whose CIDs are the face's own glyph numbers, a subset
// of the face as its FontFile2, /W with the face's advances and a ToUnicode map, so that the
// text can be searched and copied. Content streams show glyph g as the two bytes of g.
class EmbeddedFont {
public:
    explicit EmbeddedFont(std::shared_ptr<const FontFace> face) : face_(std::move(face)) {}

    // Records glyphs shown; the first text given for a glyph is the one kept.
    void use(const GlyphUse& glyph);

    // The advance of a glyph as /W states it, in thousandths of an em: what a content stream
    // places the next glyph by.
    static int width(const FontFace& face, std::uint16_t glyph);

    // Writes the font's objects; `type0` is the reserved number the pages name it by. Throws
    // PdfError when the file cannot be written.
    void write(ObjectWriter& writer, int type0) const;

    // The six capital letters that mark the subset, the same for the same face and glyphs.
    std::string subset_tag() const;
    // The ToUnicode CMap.
    std::string to_unicode() const;
    // The /W array.
    std::string widths() const;

private:
    std::shared_ptr<const FontFace> face_;
    std::map<std::uint16_t, std::u32string> glyphs_;
};

} // namespace pdf
