/*
 * Loads a TrueType face through HarfBuzz and serves what a PDF needs from it: glyphs for
 * characters, advances, text for glyphs and a subset font program. FontFace::load comes first: it
 * makes sure the libraries are open, refuses faces without 'glyf' and 'loca' tables, and fills in
 * the name and descriptor. The other methods rely on that and call HarfBuzz through fonts().
 * Temporary HarfBuzz objects are held by unique_ptr types with matching deleters, while the face
 * and font stay with the FontFace until its destructor.
 */
#include "pdf/font_face.hpp"

#include "pdf/font_library.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pdf {

namespace {

// Usable only once font_library has succeeded, which load checks before any other call here.
const FontLibrary& fonts() noexcept { return loaded_font_library(); }

struct BlobRelease {
    void operator()(hb_blob_t* b) const noexcept { fonts().hb_blob_destroy(b); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobRelease>;

struct FaceRelease {
    void operator()(hb_face_t* f) const noexcept { fonts().hb_face_destroy(f); }
};
using FacePtr = std::unique_ptr<hb_face_t, FaceRelease>;

struct SetRelease {
    void operator()(hb_set_t* s) const noexcept { fonts().hb_set_destroy(s); }
};
using SetPtr = std::unique_ptr<hb_set_t, SetRelease>;

struct SubsetInputRelease {
    void operator()(hb_subset_input_t* i) const noexcept { fonts().hb_subset_input_destroy(i); }
};
using SubsetInputPtr = std::unique_ptr<hb_subset_input_t, SubsetInputRelease>;

// HarfBuzz gives an empty blob for a missing table, so the length alone decides.
bool has_table(hb_face_t* face, hb_tag_t tag) {
    const BlobPtr blob(fonts().hb_face_reference_table(face, tag));
    return fonts().hb_blob_get_length(blob.get()) > 0;
}

// A big-endian 16-bit signed number of a table.
int s16(const char* data, unsigned length, unsigned at) {
    // A field past the end of the table reads as 0. Otherwise bytes FF 38 make 65336, which the
    // 16-bit cast turns into -200.
    if (at + 2 > length)
        return 0;
    const auto hi = static_cast<unsigned char>(data[at]);
    const auto lo = static_cast<unsigned char>(data[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
}

// Drops spaces and other signs, so "My Face+" becomes "MyFace"; when nothing is left the name is
// "Font".
std::string clean_postscript_name(const std::string& name) {
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out.push_back(c);
    return out.empty() ? std::string("Font") : out.substr(0, 100);
}

// Asks twice: first for the length alone, then for the text, in a buffer with one more byte for
// the closing NUL, which the resize cuts off. A missing entry gives an empty string.
std::string name_entry(hb_face_t* face, hb_ot_name_id_t id) {
    unsigned length = 0;
    length = fonts().hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &length, nullptr);
    if (length == 0)
        return {};
    std::string text(length + 1, '\0');
    unsigned size = length + 1;
    fonts().hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, text.data());
    text.resize(size);
    return text;
}

} // namespace

std::shared_ptr<const FontFace> FontFace::load(const std::string& path, unsigned index) {
    std::string reason;
    if (!font_library(reason))
        return nullptr;
    const BlobPtr blob(fonts().hb_blob_create_from_file_or_fail(path.c_str()));
    if (!blob)
        return nullptr;
    // The face keeps its own reference to the blob. Data that holds no usable face gives an empty
    // face, not null, and the glyph count of 0 catches it.
    FacePtr face(fonts().hb_face_create(blob.get(), index));
    if (!face || fonts().hb_face_get_glyph_count(face.get()) == 0 ||
        !has_table(face.get(), HB_TAG('g', 'l', 'y', 'f')) ||
        !has_table(face.get(), HB_TAG('l', 'o', 'c', 'a')))
        return nullptr;
    fonts().hb_face_make_immutable(face.get());

    std::shared_ptr<FontFace> out(new FontFace);
    out->path_ = path;
    out->index_ = index;
    out->glyph_count_ = std::min(fonts().hb_face_get_glyph_count(face.get()), 65535u);
    out->units_per_em_ = std::max(16u, fonts().hb_face_get_upem(face.get()));
    out->font_ = fonts().hb_font_create(face.get());
    fonts().hb_font_make_immutable(out->font_);
    // From here the destructor releases the face; the font holds a further reference of its own.
    out->face_ = face.release();

    std::string name = name_entry(out->face_, HB_OT_NAME_ID_POSTSCRIPT_NAME);
    if (name.empty())
        name = name_entry(out->face_, HB_OT_NAME_ID_FONT_FAMILY);
    out->postscript_name_ = clean_postscript_name(name);

    // Turns font units into thousandths of an em: at 2048 units per em, an ascender of 1854
    // becomes 905.
    const double k = 1000.0 / out->units_per_em_;
    Descriptor& d = out->descriptor_;
    hb_font_extents_t extents{};
    fonts().hb_font_get_h_extents(out->font_, &extents);
    d.ascent = static_cast<int>(std::lround(extents.ascender * k));
    d.descent = static_cast<int>(std::lround(extents.descender * k));
    hb_position_t cap = 0;
    d.cap_height =
        fonts().hb_ot_metrics_get_position(out->font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)
            ? static_cast<int>(std::lround(cap * k))
            : d.ascent;
    {
        // The box is four signed numbers from byte 36 of 'head': xMin, yMin, xMax, yMax.
        const BlobPtr head(fonts().hb_face_reference_table(out->face_, HB_TAG('h', 'e', 'a', 'd')));
        unsigned length = 0;
        const char* data = fonts().hb_blob_get_data(head.get(), &length);
        for (int i = 0; i < 4; ++i)
            d.bbox[i] = static_cast<int>(std::lround(s16(data, length, 36 + 2 * i) * k));
    }
    d.italic_angle = fonts().hb_style_get_value(out->font_, HB_STYLE_TAG_SLANT_ANGLE);
    d.italic = d.italic_angle != 0;
    d.bold = fonts().hb_style_get_value(out->font_, HB_STYLE_TAG_WEIGHT) >= 600;
    {
        const BlobPtr post(fonts().hb_face_reference_table(out->face_, HB_TAG('p', 'o', 's', 't')));
        unsigned length = 0;
        const char* data = fonts().hb_blob_get_data(post.get(), &length);
        // The fixed-pitch field is 32 bits wide, so it is set when either half is non-zero.
        d.fixed_pitch = length >= 16 && (s16(data, length, 12) != 0 || s16(data, length, 14) != 0);
        const BlobPtr os2(fonts().hb_face_reference_table(out->face_, HB_TAG('O', 'S', '/', '2')));
        data = fonts().hb_blob_get_data(os2.get(), &length);
        // The PANOSE family and serif style: text and display faces with serifs.
        if (length >= 34) {
            const auto family = static_cast<unsigned char>(data[32]);
            const auto serif = static_cast<unsigned char>(data[33]);
            d.serif = family == 2 && serif >= 2 && serif <= 10;
        }
    }
    return out;
}

FontFace::~FontFace() {
    fonts().hb_font_destroy(font_);
    fonts().hb_face_destroy(face_);
}

// Glyph 0 is the shape for missing characters, so it counts as no glyph.
std::optional<std::uint16_t> FontFace::glyph(char32_t c) const {
    hb_codepoint_t g = 0;
    if (!fonts().hb_font_get_nominal_glyph(font_, c, &g) || g == 0 || g >= glyph_count_)
        return std::nullopt;
    return static_cast<std::uint16_t>(g);
}

// The divisor is a double, so 1139 units of 2048 give about 0.556 and not 0.
double FontFace::advance(std::uint16_t glyph) const {
    return fonts().hb_font_get_glyph_h_advance(font_, glyph) / units_per_em_;
}

std::optional<char32_t> FontFace::character(std::uint16_t glyph) const {
    std::call_once(characters_built_, [this] {
        const SetPtr all(fonts().hb_set_create());
        fonts().hb_face_collect_unicodes(face_, all.get());
        // Starting from the invalid value makes the walk begin at the lowest character. As
        // characters come in rising order and emplace keeps the first, U+0020 wins over U+00A0
        // when both share a glyph.
        hb_codepoint_t c = HB_SET_VALUE_INVALID;
        while (fonts().hb_set_next(all.get(), &c)) {
            hb_codepoint_t g = 0;
            if (fonts().hb_font_get_nominal_glyph(font_, c, &g) && g != 0 && g < 65536)
                characters_.emplace(static_cast<std::uint16_t>(g), static_cast<char32_t>(c));
        }
    });
    const auto found = characters_.find(glyph);
    if (found == characters_.end())
        return std::nullopt;
    return found->second;
}

std::string FontFace::subset(const std::set<std::uint16_t>& glyphs) const {
    const SubsetInputPtr input(fonts().hb_subset_input_create_or_fail());
    if (!input)
        return {};
    // This set and the one of dropped tables belong to the input, so neither goes into a SetPtr.
    hb_set_t* wanted = fonts().hb_subset_input_glyph_set(input.get());
    fonts().hb_set_add(wanted, 0);
    for (std::uint16_t g : glyphs)
        if (g < glyph_count_)
            fonts().hb_set_add(wanted, g);
    // Content streams show glyphs by the face's own numbers, so the subset must not renumber them.
    fonts().hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS |
                                                       HB_SUBSET_FLAGS_NO_HINTING |
                                                       HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* dropped = fonts().hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag :
         {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
          HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
          HB_TAG('m', 'o', 'r', 'x'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
          HB_TAG('V', 'O', 'R', 'G')})
        fonts().hb_set_add(dropped, tag);
    const FacePtr result(fonts().hb_subset_or_fail(face_, input.get()));
    if (!result)
        return {};
    // The bytes belong to the blob and are copied out before it is released, by length because
    // font data contains zero bytes.
    const BlobPtr blob(fonts().hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = fonts().hb_blob_get_data(blob.get(), &length);
    return length == 0 ? std::string() : std::string(data, length);
}

} // namespace pdf
