#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace metafile {

// The code page 8-bit text of a font's character set (LOGFONT lfCharSet) is written in, as
// iconv names it: "CP1251" for Russian (204), "CP932" for Shift-JIS (128), and so on. Nullptr
// for the sets that have none: ANSI (0) and DEFAULT (1) are Windows-1252, read without iconv;
// SYMBOL (2) and unknown numbers name no code page.
const char* code_page_of(std::uint8_t charset);

// 8-bit text (EMR_EXTTEXTOUTA, narrow EMR_SMALLTEXTOUT) in Unicode, one character per byte
// so that the record's advances stay with their characters: the second byte of a double-byte
// character becomes U+200B (zero width, not drawn). Symbol text lies in U+F000 + byte, as
// symbol faces map it. A byte the code page leaves undefined, and every byte past 0x7F of an
// unknown character set, becomes U+FFFD.
std::u32string decode_code_page(std::span<const std::uint8_t> bytes, std::uint8_t charset);

} // namespace metafile
