/*
 * Gathers the glyphs a document uses from one face and writes them as a composite font addressed
 * by glyph number. use() is called while pages are drawn; write() runs once at the end and turns
 * the gathered map into a subset program, a width list and a table from glyphs back to text, which
 * all have to agree on the same numbers. Glyphs recorded after write() would be missing from the
 * file.
 */
#include "pdf/embedded_font.hpp"

#include "pdf/pdf_syntax.hpp"

#include <cmath>
#include <set>

namespace pdf {

namespace {

constexpr std::size_t cmap_block = 100; // entries per bfchar block, the most a CMap allows

std::string hex16(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    // Filled from the last digit backwards, which keeps leading zeros: 0x41 gives 0041. Bits above
    // the lowest 16 are dropped.
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// UTF-16BE of `text` in hexadecimal.
std::string utf16_hex(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        // Characters beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
        // upper bits 0x3D and lower ten bits 0x200 give D83D DE00. Lone surrogates and values
        // above U+10FFFF turn into the replacement character FFFD.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += hex16(0xD800 + static_cast<unsigned>(c >> 10));
            out += hex16(0xDC00 + static_cast<unsigned>(c & 0x3FF));
        } else if (c < 0x10000 && !(c >= 0xD800 && c < 0xE000)) {
            out += hex16(static_cast<unsigned>(c));
        } else {
            out += "FFFD";
        }
    }
    return out;
}

std::string reference(int object) { return std::to_string(object) + " 0 R"; }

} // namespace

// emplace leaves an existing entry alone, so the first text recorded for a glyph is the one that
// copying and searching will find.
void EmbeddedFont::use(const GlyphUse& glyph) { glyphs_.emplace(glyph.glyph, glyph.text); }

int EmbeddedFont::width(const FontFace& face, std::uint16_t glyph) {
    // PDF counts glyph widths in thousandths of the font size, so an advance of 0.5 becomes 500.
    return static_cast<int>(std::lround(face.advance(glyph) * 1000));
}

// Makes the six capital letters PDF wants before the name of a subset font. They depend only on
// the name and the glyphs, so equal input gives an equal tag and reproducible output stays
// reproducible.
std::string EmbeddedFont::subset_tag() const {
    // FNV-1a over the face's name and the glyph numbers, spelt in base 26.
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&](std::uint64_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (char c : face_->postscript_name())
        add(static_cast<unsigned char>(c));
    for (const auto& entry : glyphs_) {
        add(entry.first >> 8);
        add(entry.first & 0xFF);
    }
    std::string tag(6, 'A');
    for (char& c : tag) {
        c = static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

// Groups neighbouring glyphs into runs: glyphs 3, 4 and 7 with widths 500, 600 and 700 give [3
// [500 600] 7 [700]]. This counts on glyphs_ being visited in ascending order.
std::string EmbeddedFont::widths() const {
    std::string out = "[";
    // Starting at -1 would make glyph 0 look like the continuation of a run, and its opening
    // bracket would be left out.
    int previous = -2;
    for (const auto& entry : glyphs_) {
        const int glyph = entry.first;
        if (glyph != previous + 1) {
            if (previous >= 0)
                out += "] ";
            out += std::to_string(glyph) + " [";
        } else {
            out += ' ';
        }
        out += std::to_string(width(*face_, entry.first));
        previous = glyph;
    }
    if (previous >= 0)
        out += ']';
    return out + ']';
}

std::string EmbeddedFont::to_unicode() const {
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint16_t, const std::u32string*>> known;
    for (const auto& [glyph, text] : glyphs_)
        if (!text.empty())
            known.emplace_back(glyph, &text);
    // With 250 entries the blocks hold 100, 100 and 50; with none, no block is written. Glyphs
    // without text were left out above, since they have nothing to map to.
    for (std::size_t at = 0; at < known.size(); at += cmap_block) {
        const std::size_t count = std::min(cmap_block, known.size() - at);
        out += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = at; i < at + count; ++i)
            out += '<' + hex16(known[i].first) + "> <" + utf16_hex(*known[i].second) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return out;
}

void EmbeddedFont::write(ObjectWriter& writer, int type0) const {
    std::set<std::uint16_t> glyphs;
    for (const auto& entry : glyphs_)
        glyphs.insert(entry.first);
    // A face the subsetter refuses is named without its program: readers then draw the text
    // in a face of their own rather than the document being lost.
    const std::string program = face_->subset(glyphs);
    const std::string name =
        (program.empty() ? std::string() : subset_tag() + "+") + face_->postscript_name();

    // 0 stands for "no font program"; object 0 is reserved by PDF, so no real stream can have that
    // number.
    int file = 0;
    if (!program.empty()) {
        file = writer.reserve();
        Pipeline& program_out =
            writer.begin_stream(file, "/Length1 " + std::to_string(program.size()),
                                {.flate = true, .exact_length = std::nullopt});
        program_out.write(program);
        writer.end_stream();
    }

    const int cmap = writer.reserve();
    const std::string map = to_unicode();
    Pipeline& cmap_out =
        writer.begin_stream(cmap, "", {.flate = true, .exact_length = std::nullopt});
    cmap_out.write(map);
    writer.end_stream();

    const FontFace::Descriptor& d = face_->descriptor();
    // The flags add up: a serif italic face gets 4 + 2 + 64 = 70.
    int flags = 4; // symbolic: the glyphs are not those of the standard Latin set
    if (d.fixed_pitch)
        flags |= 1;
    if (d.serif)
        flags |= 2;
    if (d.italic)
        flags |= 64;
    const int descriptor = writer.reserve();
    writer.write_object(
        descriptor, "<< /Type /FontDescriptor /FontName /" + name + " /Flags " +
                        std::to_string(flags) + " /FontBBox [" + std::to_string(d.bbox[0]) + " " +
                        std::to_string(d.bbox[1]) + " " + std::to_string(d.bbox[2]) + " " +
                        std::to_string(d.bbox[3]) + "] /ItalicAngle " +
                        format_real(d.italic_angle, 2) + " /Ascent " + std::to_string(d.ascent) +
                        " /Descent " + std::to_string(d.descent) + " /CapHeight " +
                        std::to_string(d.cap_height) + " /StemV " + (d.bold ? "140" : "80") +
                        (file != 0 ? " /FontFile2 " + reference(file) : std::string()) + " >>");

    const int cid_font = writer.reserve();
    writer.begin_object(cid_font);
    // The identity map makes the character number the glyph number in the program, so the subset
    // has to keep the face's own numbering; the widths are listed by it too.
    writer.write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                 " /CIDSystemInfo << /Registry " + writer.byte_string("Adobe") + " /Ordering " +
                 writer.byte_string("Identity") + " /Supplement 0 >> /FontDescriptor " +
                 reference(descriptor) + " /CIDToGIDMap /Identity /DW 1000 /W " + widths() + " >>");
    writer.end_object();

    // The number was handed out by embedded_font() when the face was first used, so pages already
    // in the file cite it. The name must equal the one in the descriptor and the descendant font,
    // tag included.
    writer.write_object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                                   " /Encoding /Identity-H /DescendantFonts [" +
                                   reference(cid_font) + "] /ToUnicode " + reference(cmap) + " >>");
}

} // namespace pdf
