#pragma once

#include "metafile/canvas.hpp"

#include <optional>
#include <string_view>

namespace metafile {

// The fourteen standard fonts every PDF reader carries; text is drawn in one of them.
enum class StandardFont {
    helvetica,
    helvetica_bold,
    helvetica_oblique,
    helvetica_bold_oblique,
    times_roman,
    times_bold,
    times_italic,
    times_bold_italic,
    courier,
    courier_bold,
    courier_oblique,
    courier_bold_oblique,
    symbol
};

// The standard font that stands in for a recorded face: Arial- and Helvetica-like faces and
// anything unknown become Helvetica, Times-like and other serif faces Times, fixed-pitch faces
// Courier, and Symbol stays Symbol. Weight 600 and more is bold.
StandardFont standard_font_for(const FontSpec& font);

// Cell metrics of the face the recording system most likely used for `font`.
FontMetrics standard_font_metrics(StandardFont font);

// Advance width in em of a character code (WinAnsi, or the built-in code for Symbol).
double standard_font_advance(StandardFont font, unsigned char code);

// The WinAnsi code of a character; nullopt for characters outside the encoding.
std::optional<unsigned char> win_ansi_code(char32_t c);

// The character a WinAnsi (Windows-1252) byte stands for; U+FFFD for the five unused codes.
char32_t win_ansi_character(unsigned char code);

// The code of a character in the Symbol font (from the private-use range U+F020..U+F0FF that
// symbol-font text uses, or from the byte itself); nullopt for others.
std::optional<unsigned char> symbol_code(char32_t c);

} // namespace metafile
