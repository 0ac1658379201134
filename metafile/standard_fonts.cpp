/*
 * Picks a PDF standard font for a recorded face by looking for known words in its lower-cased
 * name, then supplies that font's cell metrics and character advances. The advances are looked up
 * by single-byte code, so text first goes through the WinAnsi or Symbol conversion, and a
 * character without a code has no width here. The numeric value of StandardFont is the row of the
 * width table, which ties the enumeration's order to the table's.
 */
#include "metafile/standard_fonts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace metafile {

namespace {

// One row per StandardFont in the order of the enumerators, in thousandths of an em. Columns start
// at code 32, so 224 of them reach code 255.
constexpr std::uint16_t widths[13][224] = {
#include "metafile/standard_font_widths.inc"
};

// Unicode of the WinAnsi codes 0x80..0x9F; 0 marks the unused codes.
constexpr std::array<char16_t, 32> win_ansi_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A character outside ASCII becomes '?', which no search word contains; a face written wholly in
// such characters therefore ends up as Helvetica.
std::string lower_ascii(const std::u16string& face) {
    std::string out;
    out.reserve(face.size());
    for (char16_t c : face) {
        out.push_back(c < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
    }
    return out;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

} // namespace

StandardFont standard_font_for(const FontSpec& font) {
    const std::string face = lower_ascii(font.face);
    // Tested before weight and slant are looked at, since Symbol has a single style.
    if (face.find("symbol") != std::string::npos) {
        return StandardFont::symbol;
    }
    const bool bold = font.weight >= 600;
    const bool italic = font.italic;
    auto pick = [&](StandardFont regular, StandardFont b, StandardFont i, StandardFont bi) {
        return bold ? (italic ? bi : b) : (italic ? i : regular);
    };
    // Fixed pitch goes before the sans test: "letter gothic" also contains "gothic" and would
    // otherwise become Helvetica.
    if (contains_any(face, {"courier", "mono", "consol", "console", "fixed", "typewriter",
                            "terminal", "fixedsys", "letter gothic", "ocr"})) {
        return pick(StandardFont::courier, StandardFont::courier_bold,
                    StandardFont::courier_oblique, StandardFont::courier_bold_oblique);
    }
    // Guards the serif list below: "ms sans serif" contains "serif" and would become Times without
    // it.
    const bool sans = contains_any(face, {"sans", "gothic", "grotesk"});
    if (!sans &&
        contains_any(face, {"times", "roman", "serif", "georgia", "garamond", "cambria", "palatino",
                            "book antiqua", "bookman", "century", "baskerville", "bodoni", "minion",
                            "caslon", "didot", "schoolbook", "constantia", "goudy", "mincho"})) {
        return pick(StandardFont::times_roman, StandardFont::times_bold, StandardFont::times_italic,
                    StandardFont::times_bold_italic);
    }
    return pick(StandardFont::helvetica, StandardFont::helvetica_bold,
                StandardFont::helvetica_oblique, StandardFont::helvetica_bold_oblique);
}

FontMetrics standard_font_metrics(StandardFont font) {
    switch (font) {
    case StandardFont::times_roman:
    case StandardFont::times_bold:
    case StandardFont::times_italic:
    case StandardFont::times_bold_italic:
        return {0.891, 0.216, 0.401};
    case StandardFont::courier:
    case StandardFont::courier_bold:
    case StandardFont::courier_oblique:
    case StandardFont::courier_bold_oblique:
        return {0.833, 0.300, 0.600};
    case StandardFont::symbol:
        return {1.005, 0.219, 0.600};
    default:
        return {0.905, 0.212, 0.441};
    }
}

double standard_font_advance(StandardFont font, unsigned char code) {
    if (code < 32) {
        return 0;
    }
    // An entry of 556 gives 0.556 em. Codes below 32 must have returned already, as they would
    // index before the row.
    return widths[static_cast<int>(font)][code - 32] / 1000.0;
}

std::optional<unsigned char> win_ansi_code(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < win_ansi_high.size(); ++i) {
        // The zero test keeps U+0000 from matching an unused slot. U+20AC is found at index 0 and
        // gives 0x80.
        if (win_ansi_high[i] != 0 && win_ansi_high[i] == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

char32_t win_ansi_character(unsigned char code) {
    if (code >= 0x80 && code < 0xA0) {
        const char16_t c = win_ansi_high[code - 0x80];
        return c == 0 ? char32_t{0xFFFD} : char32_t{c};
    }
    return code;
}

std::optional<unsigned char> symbol_code(char32_t c) {
    // U+F0B7 gives 0xB7, the same code as the plain character U+00B7 below.
    if (c >= 0xF020 && c <= 0xF0FF) {
        return static_cast<unsigned char>(c - 0xF000);
    }
    if (c >= 0x20 && c <= 0xFF) {
        return static_cast<unsigned char>(c);
    }
    return std::nullopt;
}

} // namespace metafile
