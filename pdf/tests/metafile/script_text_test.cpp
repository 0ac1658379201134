// Metafile text beyond Latin-1: Cyrillic, Greek and Chinese lines, in Unicode or in the code
// page of their font's character set, are drawn in faces of this system embedded as subset
// CID fonts, keep their recorded places, and read back as the recorded text, also from a
// protected document.

#include "metafile/tests/record_writer.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/system_fonts.hpp"
#include "pdf/tests/metafile/mini_pdf.hpp"
#include "pdf/tests/metafile/render.hpp"

#include "platform/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace emf_testing {
namespace {

namespace fs = std::filesystem;

// What `command` prints on standard output; nullopt when it fails.
std::optional<std::string> output_of(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    return text;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Line {
    std::u16string face;
    std::int32_t weight;
    bool italic;
    std::u16string text;
    std::int32_t advance; // recorded advance of every character, device pixels; 0: the face's
    std::string utf8;     // the same text, as a reader gives it back
    std::int32_t escapement = 0; // tenths of a degree
    bool glyph_numbers = false;  // `text` holds glyph numbers of the face
    // With `ansi`, the line is recorded as these 8-bit characters (EMR_EXTTEXTOUTA) in the
    // code page of the font's character set; `text` is the same in Unicode.
    std::uint8_t charset = U_DEFAULT_CHARSET;
    std::string ansi = {};
};

const std::vector<Line>& script_lines() {
    static const std::vector<Line> lines = {
        {u"Arial", 400, false, u"Привет, мир", 0, "Привет, мир"},
        {u"Times New Roman", 400, false, u"Καλημέρα κόσμε", 0, "Καλημέρα κόσμε"},
        {u"SimSun", 400, false, u"你好世界", 0, "你好世界"},
    };
    return lines;
}

// Writes the lines one below the other, 24 pixels high, each in its own font; with
// `replaced`, every character is a "?" instead.
void write_lines(const fs::path& file, const std::vector<Line>& lines, bool replaced = false) {
    // Rotated lines stand in the middle of the picture.
    RecordWriter w(file);
    w.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    std::int32_t y = 30;
    std::uint32_t handle = 1;
    for (const Line& line : lines) {
        std::u16string face = line.face;
        face.resize(U_LF_FACESIZE - 1, u'\0');
        const U_LOGFONT font = logfont_set(
            -24, 0, line.escapement, line.escapement, line.weight, line.italic ? 1 : 0, 0, 0,
            line.charset, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
            U_DEFAULT_PITCH, reinterpret_cast<uint16_t*>(face.data()));
        const U_LOGFONT_PANOSE full = logfont_panose_set(
            font, reinterpret_cast<uint16_t*>(face.data()), nullptr, 0, U_PANOSE{});
        w.add(
            U_EMREXTCREATEFONTINDIRECTW_set(handle, reinterpret_cast<const char*>(&full), nullptr));
        w.add(U_EMRSELECTOBJECT_set(handle));
        std::u16string text = replaced ? std::u16string(line.text.size(), u'?') : line.text;
        // As the recording system does, the advances of the face it drew with: here the face
        // this system offers for the font.
        std::vector<std::uint32_t> dx;
        for (char16_t c : text) {
            double em = 0.5;
            metafile::FontSpec wanted{line.face, line.weight, line.italic, 1};
            if (line.glyph_numbers) {
                if (const auto found = pdf::SystemFonts::instance().named_face(wanted)) {
                    em = found->face->advance(static_cast<std::uint16_t>(c));
                }
            } else if (const auto found = pdf::SystemFonts::instance().face_for(wanted, c)) {
                em = found->face->advance(*found->face->glyph(c));
            }
            dx.push_back(
                static_cast<std::uint32_t>(line.advance > 0 ? line.advance : std::lround(em * 24)));
        }
        const U_POINTL at = line.escapement != 0 ? U_POINTL{160, 200} : U_POINTL{20, y};
        const std::uint32_t options = U_ETO_NO_RECT | (line.glyph_numbers ? U_ETO_GLYPH_INDEX : 0);
        std::string ansi = replaced ? std::string(line.ansi.size(), '?') : line.ansi;
        char* record = line.ansi.empty()
                           ? emrtext_set(at, static_cast<U_NUM_STR>(text.size()), 2, text.data(),
                                         options, U_RECTL{0, 0, 0, 0}, dx.data())
                           : emrtext_set(at, static_cast<U_NUM_STR>(ansi.size()), 1, ansi.data(),
                                         options, U_RECTL{0, 0, 0, 0}, dx.data());
        auto* emrtext = reinterpret_cast<PU_EMRTEXT>(record);
        w.add(line.ansi.empty()
                  ? U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1, emrtext)
                  : U_EMREXTTEXTOUTA_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1, emrtext));
        std::free(record);
        y += 50;
        ++handle;
    }
    w.finish();
}

// The same words recorded as 8-bit text in the code pages of Russian (Windows-1251), Greek
// (1253) and Central European (1250) fonts.
const std::vector<Line>& code_page_lines() {
    static const std::vector<Line> lines = {
        {u"Arial", 400, false, u"Привет, мир", 0, "Привет, мир", 0, false, U_RUSSIAN_CHARSET,
         "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
        {u"Times New Roman", 400, false, u"Καλημέρα κόσμε", 0, "Καλημέρα κόσμε", 0, false,
         U_GREEK_CHARSET, "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xEA\xFC\xF3\xEC\xE5"},
        {u"Arial", 400, false, u"Žluťoučký kůň", 0, "Žluťoučký kůň", 0, false, U_EASTEUROPE_CHARSET,
         "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
    };
    return lines;
}

// Converts `emf` into a one-page document as the converter does (82 dots per inch, the
// fixtures' reference device); with a user password, a protected one.
std::size_t write_document(const fs::path& pdf_file, const fs::path& emf,
                           const std::string& user_password = {}) {
    auto document = pdf::create_pdf_document();
    auto ok = [&](pdf::Status status) {
        EXPECT_TRUE(pdf::succeeded(status)) << document->last_error();
    };
    ok(document->SetFileName(pdf_file.string()));
    ok(document->SetResolution(82));
    if (!user_password.empty()) {
        ok(document->SetEncryption(1));
        ok(document->SetKeyLength(1));
        ok(document->SetUserPassword(user_password));
    }
    ok(document->BeginDoc());
    ok(document->SetPageWidth(fixture_width));
    ok(document->SetPageHeight(fixture_height));
    ok(document->PlayMetafile(emf.string(), 0, 0, 72.0 / 82, 72.0 / 82));
    const std::size_t undrawn = document->undrawn_characters();
    ok(document->EndDoc());
    return undrawn;
}

// The non-empty lines of a text, without trailing blanks.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) {
            line.pop_back();
        }
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

class ScriptText : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"pdftotext", "pdffonts", "mutool", "qpdf"}) {
            if (!program_available(program)) {
                GTEST_SKIP() << program << " not found";
            }
        }
    }
    testing_support::TempDir dir_;
};

TEST_F(ScriptText, ReadsBackAsTheRecordedText) {
    write_lines(dir_ / "scripts.emf", script_lines());
    EXPECT_EQ(write_document(dir_ / "scripts.pdf", dir_ / "scripts.emf"), 0u);
    const auto text = output_of("pdftotext -enc UTF-8 " + quoted(dir_ / "scripts.pdf") + " -");
    ASSERT_TRUE(text);
    std::vector<std::string> want;
    for (const Line& line : script_lines()) {
        want.push_back(line.utf8);
    }
    EXPECT_EQ(lines_of(*text), want);
}

// 8-bit text is read in the code page of its font's character set: it reads back as the
// recorded words, every character drawn in an embedded subset, none as a replacement.
TEST_F(ScriptText, CodePageTextReadsBackAsTheRecordedText) {
    write_lines(dir_ / "code_pages.emf", code_page_lines());
    EXPECT_EQ(write_document(dir_ / "code_pages.pdf", dir_ / "code_pages.emf"), 0u);
    const auto text = output_of("pdftotext -enc UTF-8 " + quoted(dir_ / "code_pages.pdf") + " -");
    ASSERT_TRUE(text);
    std::vector<std::string> want;
    for (const Line& line : code_page_lines()) {
        want.push_back(line.utf8);
    }
    EXPECT_EQ(lines_of(*text), want);
    const auto listing = output_of("pdffonts " + quoted(dir_ / "code_pages.pdf"));
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("CID TrueType"), std::string::npos) << *listing;
}

TEST_F(ScriptText, EmbedsSubsetsOfTrueTypeFaces) {
    write_lines(dir_ / "scripts.emf", script_lines());
    write_document(dir_ / "scripts.pdf", dir_ / "scripts.emf");
    const auto listing = output_of("pdffonts " + quoted(dir_ / "scripts.pdf"));
    ASSERT_TRUE(listing);
    // name, type "CID TrueType", encoding "Identity-H", emb, sub, uni, object, generation
    const std::regex row(
        R"(^([A-Z]{6})\+(\S+)\s+CID TrueType\s+Identity-H\s+(yes|no)\s+(yes|no)\s+(yes|no))");
    int embedded = 0;
    std::istringstream in(*listing);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            ++embedded;
            EXPECT_EQ(m[3], "yes") << line;
            EXPECT_EQ(m[4], "yes") << line;
            EXPECT_EQ(m[5], "yes") << line;
        } else if (line.find("Type 1") != std::string::npos ||
                   line.find("TrueType") != std::string::npos) {
            ADD_FAILURE() << "a font that is no embedded subset: " << line;
        }
    }
    // Cyrillic and Greek from the Liberation (or DejaVu) faces, Chinese from a CJK face.
    EXPECT_GE(embedded, 2) << *listing;
    EXPECT_EQ(run_program({"qpdf", "--check", (dir_ / "scripts.pdf").string()}), 0);
}

TEST_F(ScriptText, DrawsGlyphsNotReplacements) {
    write_lines(dir_ / "scripts.emf", script_lines());
    write_lines(dir_ / "replaced.emf", script_lines(), /*replaced=*/true);
    write_document(dir_ / "scripts.pdf", dir_ / "scripts.emf");
    write_document(dir_ / "replaced.pdf", dir_ / "replaced.emf");
    for (const char* name : {"scripts", "replaced"}) {
        ASSERT_EQ(run_program({"mutool", "draw", "-q", "-r", "72", "-o",
                               (dir_ / (std::string(name) + ".png")).string(),
                               (dir_ / (std::string(name) + ".pdf")).string(), "1"}),
                  0);
    }
    const auto drawn = read_png(dir_ / "scripts.png");
    const auto replaced = read_png(dir_ / "replaced.png");
    ASSERT_TRUE(drawn && replaced);
    ASSERT_EQ(drawn->rgb.size(), replaced->rgb.size());
    // Each line: ink where its glyphs stand, and another picture than a row of "?".
    for (std::size_t i = 0; i < script_lines().size(); ++i) {
        // The reference point is the top of the line (the default alignment).
        const int top = static_cast<int>((30 + 50 * i) * 72.0 / 82);
        const int bottom = static_cast<int>((30 + 50 * i + 30) * 72.0 / 82);
        int ink = 0, differing = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < drawn->width; ++x) {
                const metafile::Rgb a = drawn->at(x, y);
                const metafile::Rgb b = replaced->at(x, y);
                ink += a.red < 128;
                differing += std::abs(a.red - b.red) > 64;
            }
        }
        EXPECT_GT(ink, 50) << "line " << i;
        EXPECT_GT(differing, 50) << "line " << i;
    }
}

// The recorded advances place the characters, whatever the face's own widths.
TEST_F(ScriptText, KeepsTheRecordedAdvances) {
    const Line line{u"Arial", 400, false, u"ПриветМир", 16, "ПриветМир"};
    write_lines(dir_ / "scripts.emf", {line});
    write_document(dir_ / "scripts.pdf", dir_ / "scripts.emf");
    const auto text = output_of("mutool draw -q -F stext -o - " + quoted(dir_ / "scripts.pdf"));
    ASSERT_TRUE(text);
    // Blanks a reader makes up for gaps are no characters of the line.
    const std::regex char_x(R"re(<char [^>]*x="([0-9.]+)"[^>]*c="[^ "])re");
    std::vector<double> xs;
    for (auto it = std::sregex_iterator(text->begin(), text->end(), char_x);
         it != std::sregex_iterator(); ++it) {
        xs.push_back(std::stod((*it)[1]));
    }
    ASSERT_EQ(xs.size(), line.text.size()) << *text;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // 16 device pixels apart from the reference point at 20
        EXPECT_NEAR(xs[i], (20 + 16 * static_cast<double>(i)) * 72.0 / 82, 0.05) << i;
    }
}

TEST_F(ScriptText, ProtectedDocumentEncryptsTheFonts) {
    write_lines(dir_ / "scripts.emf", script_lines());
    write_document(dir_ / "locked.pdf", dir_ / "scripts.emf", "user");
    EXPECT_EQ(run_program({"qpdf", "--check", "--password=user", (dir_ / "locked.pdf").string()}),
              0);
    const auto text =
        output_of("pdftotext -enc UTF-8 -upw user " + quoted(dir_ / "locked.pdf") + " -");
    ASSERT_TRUE(text);
    ASSERT_EQ(lines_of(*text).size(), script_lines().size());
    EXPECT_EQ(lines_of(*text).front(), script_lines().front().utf8);
    // No font program or map lies in the file as plain text.
    const auto bytes = read_file(dir_ / "locked.pdf");
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("begincmap"), std::string::npos);
    EXPECT_EQ(raw.find("(Adobe)"), std::string::npos);
}

// Latin-1 text keeps the standard fonts; a character no face of the system has is counted.
TEST_F(ScriptText, StandardFontsServeLatinText) {
    write_lines(dir_ / "latin.emf", {{u"Arial", 400, false, u"Café crème", 12, "Café crème"}});
    EXPECT_EQ(write_document(dir_ / "latin.pdf", dir_ / "latin.emf"), 0u);
    const auto listing = output_of("pdffonts " + quoted(dir_ / "latin.pdf"));
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("Helvetica"), std::string::npos) << *listing;
    EXPECT_EQ(listing->find("CID"), std::string::npos) << *listing;

    // U+10FFFD is a private character no font of the system draws.
    write_lines(dir_ / "unknown.emf", {{u"Arial", 400, false, u"Да \U0010FFFD", 14, "Да ?"}});
    EXPECT_EQ(write_document(dir_ / "unknown.pdf", dir_ / "unknown.emf"), 1u);
}

// The characters' places and text as mutool reads them from page 1, made-up blanks left out.
struct PlacedChar {
    double x, y;
    std::string c;
};
std::vector<PlacedChar> placed_characters(const fs::path& pdf_file) {
    std::vector<PlacedChar> out;
    const auto text = output_of("mutool draw -q -F stext -o - " + quoted(pdf_file));
    if (!text) {
        return out;
    }
    const std::regex char_at(R"re(<char [^>]*x="([0-9.]+)" y="([0-9.]+)"[^>]*c="([^"]*)")re");
    for (auto it = std::sregex_iterator(text->begin(), text->end(), char_at);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[3] != " ") {
            out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
        }
    }
    return out;
}

// Bold and italic come from the family's own faces where it has them and are made up where
// not (WenQuanYi has no bold: its outlines are stroked); escapement turns the line.
TEST_F(ScriptText, HonoursStylesAndEscapement) {
    const std::vector<Line> lines = {
        {u"Arial", 700, false, u"Жирный", 0, "Жирный"},
        {u"Arial", 400, true, u"Курсив", 0, "Курсив"},
        {u"SimSun", 700, false, u"粗体字", 0, "粗体字", 900},
    };
    write_lines(dir_ / "styles.emf", lines);
    write_document(dir_ / "styles.pdf", dir_ / "styles.emf");
    const auto listing = output_of("pdffonts " + quoted(dir_ / "styles.pdf"));
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("Bold"), std::string::npos) << *listing;
    EXPECT_NE(listing->find("Italic"), std::string::npos) << *listing;

    MiniPdfSink sink;
    const auto bytes = read_file(dir_ / "styles.emf");
    EXPECT_TRUE(pdf::emf::play_metafile_bytes(bytes, sink, {0, 0, 1, 1, 240}).report.completed);
    EXPECT_NE(sink.content().find("2 Tr"), std::string::npos) << "no made-up bold";

    // The rotated line runs upwards from its reference point: one column, rising.
    const auto chars = placed_characters(dir_ / "styles.pdf");
    std::vector<PlacedChar> rotated;
    for (const PlacedChar& c : chars) {
        if (c.x > 120) {
            rotated.push_back(c);
        }
    }
    ASSERT_EQ(rotated.size(), 3u);
    for (std::size_t i = 1; i < rotated.size(); ++i) {
        EXPECT_LT(rotated[i].y, rotated[i - 1].y - 10);
        EXPECT_NEAR(rotated[i].x, rotated[0].x, 2);
    }
}

// Glyph numbers are drawn in the face that names them when the system has that very face;
// the text they show is read back through the face's character map. A face the system lacks
// leaves replacements, counted.
TEST_F(ScriptText, GlyphNumbersInTheirOwnFace) {
    const metafile::FontSpec dejavu{u"DejaVu Sans", 400, false, 1};
    const auto face = pdf::SystemFonts::instance().named_face(dejavu);
    if (!face) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    std::u16string glyphs;
    for (char32_t c : std::u32string_view(U"Ωмега")) {
        glyphs.push_back(static_cast<char16_t>(face->face->glyph(c).value_or(0)));
    }
    write_lines(dir_ / "glyphs.emf",
                {{u"DejaVu Sans", 400, false, glyphs, 0, "Ωмега", 0, true},
                 {u"No Such Face Anywhere", 400, false, glyphs, 14, "", 0, true}});
    EXPECT_EQ(write_document(dir_ / "glyphs.pdf", dir_ / "glyphs.emf"), glyphs.size());
    const auto text = output_of("pdftotext -enc UTF-8 " + quoted(dir_ / "glyphs.pdf") + " -");
    ASSERT_TRUE(text);
    ASSERT_FALSE(lines_of(*text).empty());
    EXPECT_EQ(lines_of(*text).front(), "Ωмега");
    const auto listing = output_of("pdffonts " + quoted(dir_ / "glyphs.pdf"));
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("+DejaVuSans "), std::string::npos) << *listing;
}

} // namespace
} // namespace emf_testing
