/*
 * Converts passwords between plain text and stored hex, with one RC4 helper serving both
 * directions because XOR with the same keystream undoes itself. Deciphering therefore needs the
 * very key used for enciphering; another key gives different bytes, not an error.
 */
#include "options/password_cipher.hpp"

#include "platform/number_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <nettle/arcfour.h>
#include <vector>

namespace tallowray {

namespace {

constexpr std::size_t max_key_bytes = ARCFOUR_MAX_KEY_SIZE;

std::vector<std::uint8_t> rc4(std::string_view key, const std::uint8_t* data, std::size_t size) {
    // The context is new for each call, so the keystream starts from its beginning every time;
    // reusing one would break the round trip.
    arcfour_ctx context;
    arcfour_set_key(&context, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
    std::vector<std::uint8_t> out(size);
    if (size > 0)
        arcfour_crypt(&context, size, out.data(), data);
    return out;
}

} // namespace

std::string configured_password_key() {
    const char* configured = std::getenv("TALLOWRAY_PASSWORD_KEY");
    if (configured) {
        const std::string_view key(configured);
        if (!key.empty() && key.size() <= max_key_bytes)
            return std::string(key);
    }
    return std::string(default_password_key);
}

std::string encipher_password(std::string_view password, std::string_view key) {
    const auto bytes =
        rc4(key, reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    std::string hex;
    platform::append_hex_bytes(hex, bytes);
    return hex;
}

std::string decipher_password(std::string_view hex, std::string_view key) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = platform::hex_digit_value(hex[i]);
        const int low = platform::hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        // The first digit is the high half: "4A" gives 4 * 16 + 10 = 74.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    const auto plain = rc4(key, bytes.data(), bytes.size());
    std::string password(reinterpret_cast<const char*>(plain.data()), plain.size());
    // The zero byte is looked for after deciphering, since enciphered bytes may be zero anywhere.
    password.resize(password.find('\0') == std::string::npos ? password.size()
                                                             : password.find('\0'));
    return password;
}

} // namespace tallowray
