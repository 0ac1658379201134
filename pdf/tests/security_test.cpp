// Protected documents: each key length, passwords of every kind and the four permissions,
// judged by qpdf, poppler and MuPDF; and known answers for the key computations.

#include <gtest/gtest.h>

#include "pdf/security_handler.hpp"
#include "pdf_test_support.hpp"
#include "platform/tests/temp_dir.hpp"

namespace {

using namespace pdf_test;
using pdf::Status;

// An empty user or owner password switches off the checks that need it, so such a row tests less
// than one with both.
struct ProtectionCase {
    const char* name;
    int key_length; // 0: 40 bits, 1: 128 bits
    std::string user;
    std::string owner;
    pdf::Permissions allowed;
    bool other_readers; // poppler and MuPDF are given the password too
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
void PrintTo(const ProtectionCase& c, std::ostream* out) { *out << c.name; }

// Each name also becomes the suffix of a test name, so it must be unique here and use only
// letters, digits and underscores.
const ProtectionCase protection_cases[] = {
    {"rc4_40_both_passwords", 0, "user", "owner", {.print = true}, true},
    {"rc4_128_both_passwords", 1, "user", "owner", {.modify = true, .copy = true}, true},
    {"rc4_40_owner_only", 0, "", "owner", {.copy = true, .annotate = true}, true},
    {"rc4_128_owner_only", 1, "", "owner", {.print = true, .annotate = true}, true},
    {"rc4_40_user_only",
     0,
     "user",
     "",
     {.print = true, .modify = true, .copy = true, .annotate = true},
     true},
    {"rc4_128_no_password", 1, "", "", {}, true},
    {"delimiters_in_passwords", 1, "a(b)c\\d\"e", "x)y\ny(", {.print = true}, true},
    {"long_passwords_are_cut", 0, std::string(40, 'u'), std::string(40, 'o'), {}, true},
    {"latin_passwords", 1, "pässwörd", "Öwnér", {.copy = true}, false},
    {"passwords_beyond_latin", 0, "密码", "所有者", {.copy = true}, false},
};

class Protection : public testing::TestWithParam<ProtectionCase> {
protected:
    void SetUp() override {
        // A skip raised here keeps the test body from running, so a machine without the external
        // programs reports skipped tests, not failed ones.
        if (!readers_available())
            GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    }
    testing_support::TempDir folder_;
};

std::string show_encryption(const std::filesystem::path& file, const std::string& password) {
    std::vector<std::string> arguments = {"qpdf", "--show-encryption"};
    // Without the option qpdf tries the empty password, which is what opens a document protected
    // by an owner password alone.
    if (!password.empty())
        arguments.push_back("--password=" + password);
    arguments.push_back(file.string());
    return run(arguments).output;
}

std::string permission_line(const char* what, bool allowed) {
    // The colon in front and the line break behind pin the whole answer: "modify other: allowed"
    // is not found in "modify other: not allowed".
    return std::string(what) + ": " + (allowed ? "allowed" : "not allowed") + "\n";
}

TEST_P(Protection, OpensOnlyWithTheRightPasswordAndKeepsThePermissions) {
    const ProtectionCase& c = GetParam();
    // A width of 77 is no multiple of 8: a one-bit row ends 5 bits into its tenth byte. At 72 dpi
    // a pixel is one point, so the render below can be compared pixel for pixel.
    const auto bitmap = palette_bitmap(77, 31, 1, {{0, 0, 0}, {255, 255, 255}}, bilevel_pattern);
    const auto file = folder_ / "protected.pdf";
    ASSERT_EQ(write_image_document(file, bitmap, 4, 72,
                                   [&](pdf::PdfDocument& d) {
                                       d.SetEncryption(1);
                                       d.SetKeyLength(c.key_length);
                                       d.SetAllowPrinting(c.allowed.print);
                                       d.SetAllowModifyStructure(c.allowed.modify);
                                       d.SetAllowCopy(c.allowed.copy);
                                       d.SetAllowModifyAnnotations(c.allowed.annotate);
                                       d.SetUserPassword(c.user);
                                       d.SetOwnerPassword(c.owner);
                                       // The dash lies outside ASCII, and pdfinfo reads the title
                                       // back below, so text strings are tested along with the
                                       // image stream.
                                       d.SetTitle("Protected – title");
                                   }),
              Status::ok);

    // The user password opens the document as user; a wrong one does not open it.
    const CheckResult check = qpdf_check(file, c.user);
    EXPECT_TRUE(check.clean) << check.output;
    const std::string as_user = show_encryption(file, c.user);
    EXPECT_NE(as_user.find("Supplied password is user password"), std::string::npos) << as_user;
    // Key length 1 (128 bits) must give revision 3 of the security handler, and 0 (40 bits)
    // revision 2.
    EXPECT_NE(as_user.find(c.key_length == 1 ? "R = 3" : "R = 2"), std::string::npos);
    if (!c.user.empty()) {
        EXPECT_FALSE(qpdf_check(file, "wrong").clean);
    }

    // The owner password, or a random one nobody knows, is the owner's.
    if (!c.owner.empty()) {
        EXPECT_NE(show_encryption(file, c.owner).find("Supplied password is owner password"),
                  std::string::npos);
    }

    // The labels are qpdf's own wording, so a qpdf that words them differently fails here though
    // the document is unchanged.
    EXPECT_NE(as_user.find(permission_line("print low resolution", c.allowed.print)),
              std::string::npos)
        << as_user;
    EXPECT_NE(as_user.find(permission_line("modify other", c.allowed.modify)), std::string::npos);
    EXPECT_NE(as_user.find(permission_line("extract for any purpose", c.allowed.copy)),
              std::string::npos);
    EXPECT_NE(as_user.find(permission_line("modify annotations", c.allowed.annotate)),
              std::string::npos);
    // Revision 3 keeps extraction for accessibility allowed; revision 2 ties it to copying.
    EXPECT_NE(as_user.find(permission_line("extract for accessibility",
                                           c.key_length == 1 || c.allowed.copy)),
              std::string::npos);

    // The two rows with non-ASCII passwords have this off, so qpdf alone judges them.
    if (c.other_readers) {
        // Streams and strings decrypt in the other readers too.
        EXPECT_EQ(differing_pixels(mutool_render(file, 1, 72, c.user), expected_raster(bitmap)),
                  0u);
        EXPECT_TRUE(pdftoppm_renders(file, 72, c.user));
        auto info = pdfinfo(file, c.user);
        EXPECT_EQ(info["Title"], "Protected – title");
        // pdfinfo follows the "yes" with the permissions in parentheses, so only three letters are
        // compared.
        EXPECT_EQ(info["Encrypted"].substr(0, 3), "yes");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Protection, testing::ValuesIn(protection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- known answers ---------------------------------------------------------------------

struct KeyCase {
    const char* name;
    pdf::KeyLength key_length;
    const char* user;
    const char* owner;
    pdf::Permissions allowed;
    std::int32_t p;
    const char* file_key;   // hex
    const char* dictionary; // the /O and /U entries
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (auto b : bytes) {
        // Two digits and the terminator fill the buffer. The zero padding matters: 0x0A must give
        // "0A" to line up with the expected text.
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

// The /ID 00 01 02 ... 0F. The expected values were computed independently of this code
// from the published algorithms (MD5 and RC4 of the padded passwords).
const KeyCase key_cases[] = {
#include "security_known_answers.inc"
};

class KnownAnswers : public testing::TestWithParam<KeyCase> {};

TEST_P(KnownAnswers, KeysAndEntriesMatch) {
    const KeyCase& c = GetParam();
    // The identifier goes into the file key, so these bytes must be the ones the expected values
    // were made with.
    std::array<std::uint8_t, 16> id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(pdf::SecurityHandler::permission_value(c.allowed, c.key_length), c.p);
    const pdf::SecurityHandler handler(c.user, c.owner, c.key_length, c.allowed, id);
    EXPECT_EQ(hex(handler.file_key()), c.file_key);
    // Only the /O and /U text is looked for; the dictionary's other entries are not compared here.
    EXPECT_NE(handler.dictionary().find(c.dictionary), std::string::npos) << handler.dictionary();
}

INSTANTIATE_TEST_SUITE_P(Revisions, KnownAnswers, testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordBytes, LatinTextBecomesPdfDocEncodingAndTheRestStaysAsGiven) {
    EXPECT_EQ(pdf::SecurityHandler::password_bytes("secret"), "secret");
    EXPECT_EQ(pdf::SecurityHandler::password_bytes("pässwörd"), "p\xE4ssw\xF6rd");
    // Six UTF-8 bytes become two. U+20AC and U+2022 sit at A0 and 80 in PDFDocEncoding, so merely
    // keeping the low byte of each code point (AC and 22) would fail here.
    EXPECT_EQ(pdf::SecurityHandler::password_bytes("\xE2\x82\xAC\xE2\x80\xA2"),
              "\xA0\x80"); // euro, bullet
    EXPECT_EQ(pdf::SecurityHandler::password_bytes("密码"), "密码");
    // E4 announces a three-byte UTF-8 sequence, but "x" cannot continue one.
    EXPECT_EQ(pdf::SecurityHandler::password_bytes("\xE4x"), "\xE4x"); // not UTF-8: as given
}

} // namespace
