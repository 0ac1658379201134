/*
 * Derives the password entries and keys of PDF's standard security handler with MD5 and RC4, and
 * encrypts strings with them. The constructor does the derivation in a fixed order: the
 * permissions first, then /O, then the file key, which hashes both, and last /U, which is made
 * with the file key. After that the object only reads its state: encrypt mixes the file key with
 * an object number for each call, and dictionary writes out the entries a reader needs to repeat
 * the derivation.
 */
#include "pdf/security_handler.hpp"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include "pdf/pdf_syntax.hpp"

namespace pdf {

namespace {

// Fixed by the PDF standard. It fills up short passwords and is also the known text behind /U, so
// a changed byte would make readers reject the right password.
constexpr std::array<std::uint8_t, 32> password_padding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

using Digest = std::array<std::uint8_t, 16>;

// A password cut or padded to 32 bytes.
std::array<std::uint8_t, 32> padded(std::string_view password) {
    std::array<std::uint8_t, 32> out{};
    const std::size_t n = std::min<std::size_t>(password.size(), 32);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(password[i]);
    // The fill starts at the padding's first byte: a password of 5 bytes is followed by padding
    // bytes 0 to 26, and an empty one becomes the whole padding. Bytes of a password after the
    // 32nd have no effect.
    for (std::size_t i = n; i < 32; ++i)
        out[i] = password_padding[i - n];
    return out;
}

// Hashes the first `length` bytes of the digest again, `rounds` times.
void rehash(Digest& digest, std::size_t length, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        md5_ctx md5;
        md5_init(&md5);
        // The digest is both input and output, which works because the update takes the bytes in
        // before md5_digest overwrites them.
        md5_update(&md5, length, digest.data());
        md5_digest(&md5, digest.size(), digest.data());
    }
}

// Works in place and keeps the length. The key is set up anew in each call, so the key stream
// starts from its beginning, and a second call with the same key restores the data.
void rc4(std::span<const std::uint8_t> key, std::uint8_t* data, std::size_t length) {
    arcfour_ctx context;
    arcfour_set_key(&context, key.size(), key.data());
    arcfour_crypt(&context, length, data, data);
}

// RC4 with the key, then (revision 3) 19 more times with the key xored with 1..19.
void rc4_rounds(std::span<const std::uint8_t> key, std::uint8_t* data, std::size_t length,
                bool revision3) {
    rc4(key, data, length);
    if (!revision3)
        return;
    std::vector<std::uint8_t> round_key(key.begin(), key.end());
    for (std::uint8_t i = 1; i <= 19; ++i) {
        // Each round starts from the original key, not from the last round's: a key byte 0x41 is
        // 0x40 in round 1 and 0x52 in round 19.
        for (std::size_t k = 0; k < key.size(); ++k)
            round_key[k] = static_cast<std::uint8_t>(key[k] ^ i);
        rc4(round_key, data, length);
    }
}

// PDFDocEncoding of the characters between 0x80 and 0xA0.
constexpr char32_t pdfdoc_high[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFF, 0x20AC};

// Gives the PDFDocEncoding byte of a character, or -1 when it has none. ASCII and 0xA1 to 0xFF,
// except 0xAD, keep their value.
int pdfdoc_byte(char32_t c) {
    if (c < 0x80)
        return static_cast<int>(c);
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD)
        return static_cast<int>(c);
    // The index is the distance from 0x80: 0x2022 gives 0x80. The entry 0xFFFF holds the place of
    // 0x9F, so that 0x20AC at index 32 gives 0xA0.
    for (int i = 0; i < static_cast<int>(std::size(pdfdoc_high)); ++i)
        if (pdfdoc_high[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

// Converts all or nothing: invalid UTF-8, or a single character without a PDFDocEncoding byte,
// returns the input unchanged, so the two encodings are not mixed in one password. The UTF-8 bytes
// C3 A9 become the one byte E9.
std::string SecurityHandler::password_bytes(std::string_view utf8) {
    bool valid = false;
    const std::vector<char32_t> characters = decode_utf8(utf8, &valid);
    if (!valid)
        return std::string(utf8);
    std::string out;
    for (char32_t c : characters) {
        const int byte = pdfdoc_byte(c);
        if (byte < 0)
            return std::string(utf8);
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// Builds /P as a signed 32-bit number, negative because bit 32 is set. With 128-bit keys and only
// print allowed the bits are 0xFFFFFAC4, which is -1340.
std::int32_t SecurityHandler::permission_value(const Permissions& permissions,
                                               KeyLength key_length) {
    // Bits 1-2 must be 0; bits 7-8 and 13-32 are reserved and set.
    std::uint32_t p = 0xFFFFF0C0u;
    const bool revision3 = key_length == KeyLength::bits128;
    if (permissions.print)
        p |= 1u << 2 | (revision3 ? 1u << 11 : 0u); // print; high-quality print
    if (permissions.modify)
        p |= 1u << 3 | (revision3 ? 1u << 10 : 0u); // modify; assemble
    if (permissions.copy)
        p |= 1u << 4; // copy text and graphics
    if (permissions.annotate)
        p |= 1u << 5 | (revision3 ? 1u << 8 : 0u); // annotations; fill in forms
    p |= 1u << 9;                                  // extraction for accessibility
    if (!revision3)
        p |= 0xF00u; // bits 9-12 are reserved (set) in revision 2
    return static_cast<std::int32_t>(p);
}

SecurityHandler::SecurityHandler(std::string_view user_password, std::string_view owner_password,
                                 KeyLength key_length, Permissions permissions,
                                 const std::array<std::uint8_t, 16>& document_id)
    : key_length_(key_length), permissions_(permission_value(permissions, key_length)) {
    const bool revision3 = key_length == KeyLength::bits128;
    // Key length in bytes, used for the /O key and the file key alike.
    const std::size_t n = revision3 ? 16 : 5;
    const std::string user = password_bytes(user_password);
    // Without an owner password the user password takes its place, so /O is then made from the
    // user password alone.
    const std::string owner = owner_password.empty() ? user : password_bytes(owner_password);

    // /O: the padded user password under a key made from the owner password.
    {
        const auto owner_padded = padded(owner);
        Digest digest{};
        md5_ctx md5;
        md5_init(&md5);
        md5_update(&md5, owner_padded.size(), owner_padded.data());
        md5_digest(&md5, digest.size(), digest.data());
        if (revision3)
            rehash(digest, n, 50);
        // The entry serves as the buffer: it is filled with the padded user password, then
        // encrypted where it stands.
        owner_entry_ = padded(user);
        rc4_rounds(std::span(digest.data(), n), owner_entry_.data(), owner_entry_.size(),
                   revision3);
    }

    // The file key: the padded user password, /O, /P and the first /ID string.
    {
        const auto user_padded = padded(user);
        // Unsigned, so that the shifts bring in zeros; the bytes go low first, -1340 as C4 FA FF
        // FF.
        const auto p = static_cast<std::uint32_t>(permissions_);
        const std::uint8_t p_bytes[4] = {
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
        Digest digest{};
        md5_ctx md5;
        md5_init(&md5);
        // Readers hash the same four parts in this order, so neither the order nor the byte layout
        // can change without making the file unreadable to them.
        md5_update(&md5, user_padded.size(), user_padded.data());
        md5_update(&md5, owner_entry_.size(), owner_entry_.data());
        md5_update(&md5, sizeof p_bytes, p_bytes);
        md5_update(&md5, document_id.size(), document_id.data());
        md5_digest(&md5, digest.size(), digest.data());
        if (revision3)
            rehash(digest, n, 50);
        file_key_.assign(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // /U: the padding under the file key (revision 2), or the padding and the /ID hashed and
    // encrypted 20 times, followed by 16 bytes of padding (revision 3).
    if (!revision3) {
        user_entry_ = password_padding;
        rc4(file_key_, user_entry_.data(), user_entry_.size());
    } else {
        Digest digest{};
        md5_ctx md5;
        md5_init(&md5);
        md5_update(&md5, password_padding.size(), password_padding.data());
        md5_update(&md5, document_id.size(), document_id.data());
        md5_digest(&md5, digest.size(), digest.data());
        // Encrypts only the 16 bytes of the hash; the second half of the entry stays plain
        // padding.
        rc4_rounds(file_key_, digest.data(), digest.size(), true);
        std::copy(digest.begin(), digest.end(), user_entry_.begin());
        std::copy(password_padding.begin(), password_padding.begin() + 16,
                  user_entry_.begin() + 16);
    }
}

std::vector<std::uint8_t> SecurityHandler::object_key(int object_number) const {
    const auto number = static_cast<std::uint32_t>(object_number);
    // Three bytes of the object number, low first, then two of the generation, which is always 0
    // here: object 258 gives 02 01 00 00 00.
    const std::uint8_t suffix[5] = {static_cast<std::uint8_t>(number),
                                    static_cast<std::uint8_t>(number >> 8),
                                    static_cast<std::uint8_t>(number >> 16), 0, 0};
    Digest digest{};
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, file_key_.size(), file_key_.data());
    md5_update(&md5, sizeof suffix, suffix);
    md5_digest(&md5, digest.size(), digest.data());
    // Five bytes more than the file key, but no more than the digest has: 10 for a 5-byte key, 16
    // for a 16-byte one.
    const std::size_t length = std::min<std::size_t>(file_key_.size() + 5, 16);
    return {digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(length)};
}

// The result is as long as the input and may hold zero bytes. The object number must be that of
// the object the string is written in, as a reader derives the key from it.
std::string SecurityHandler::encrypt(int object_number, std::string_view bytes) const {
    std::string out(bytes);
    const auto key = object_key(object_number);
    rc4(key, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    return out;
}

std::string SecurityHandler::dictionary() const {
    std::string dict = "/Filter /Standard ";
    // The revision must match the derivation in the constructor; /Length is left out for /V 1,
    // whose keys are always 40 bits.
    dict += key_length_ == KeyLength::bits128 ? "/V 2 /R 3 /Length 128 " : "/V 1 /R 2 ";
    dict += "/O " + format_hex_string(owner_entry_) + " /U " + format_hex_string(user_entry_) +
            " /P " + std::to_string(permissions_);
    return dict;
}

} // namespace pdf
