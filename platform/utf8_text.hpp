#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The first `max_chars` characters of a UTF-8 text. Every byte that is not a continuation
// byte (10xxxxxx) starts a character, so a multi-byte sequence is never split.
std::string cut_characters(std::string text, std::size_t max_chars);

} // namespace platform
