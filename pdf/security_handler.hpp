#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

enum class KeyLength { bits40, bits128 };

// What the holder of the user password may do.
struct Permissions {
    bool print = false;
    bool modify = false;
    bool copy = false;
    bool annotate = false;
};

// The standard security handler with RC4: revision 2 (40-bit key) or revision 3 (128-bit
// key). It computes the /O and /U entries and the file key from the passwords, the
// permissions and the first /ID string, and encrypts strings and streams object by object
// with the key MD5(file key, object number, generation 0) cut to n + 5 bytes (at most 16).
class SecurityHandler {
public:
    SecurityHandler(std::string_view user_password, std::string_view owner_password,
                    KeyLength key_length, Permissions permissions,
                    const std::array<std::uint8_t, 16>& document_id);

    // The bytes a password stands for: PDFDocEncoding when the UTF-8 text can be written in
    // it (readers convert what the user types the same way), the bytes as given otherwise.
    static std::string password_bytes(std::string_view utf8);

    // The /P value: the permission bits with every reserved bit as the format demands.
    static std::int32_t permission_value(const Permissions& permissions, KeyLength key_length);

    // The RC4 key of one object.
    std::vector<std::uint8_t> object_key(int object_number) const;

    // Encrypts a string of the object with that number.
    std::string encrypt(int object_number, std::string_view bytes) const;

    // The body of the /Encrypt dictionary, without << >>.
    std::string dictionary() const;

    const std::vector<std::uint8_t>& file_key() const noexcept { return file_key_; }
    KeyLength key_length() const noexcept { return key_length_; }

private:
    KeyLength key_length_;
    std::int32_t permissions_;
    std::array<std::uint8_t, 32> owner_entry_{};
    std::array<std::uint8_t, 32> user_entry_{};
    std::vector<std::uint8_t> file_key_;
};

} // namespace pdf
