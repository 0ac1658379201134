#pragma once

#include <string>
#include <string_view>

namespace tallowray {

// Stored passwords are enciphered with RC4 under the password key and written as capital
// hexadecimal, two digits per byte. This hides them from a casual look at the file; it is
// no protection against anyone who knows the key.

// The built-in password key.
inline constexpr std::string_view default_password_key = "{3C9D0F51-6E2B-4f17-9D40-C85E1A7F2B63}";

// The key in use: the environment variable TALLOWRAY_PASSWORD_KEY when it holds 1 to 256
// bytes, else the built-in key.
std::string configured_password_key();

// Hex text of the enciphered password; empty for an empty password. `key` holds 1 to 256
// bytes.
std::string encipher_password(std::string_view password, std::string_view key);

// The password back from its hex text (either case of digits). Decoding stops at the first
// pair that is not two hex digits, and an odd last digit is ignored, so a damaged value gives
// at most a shorter password; the result ends at its first zero byte, if any.
std::string decipher_password(std::string_view hex, std::string_view key);

} // namespace tallowray
