#pragma once

#include <string_view>

namespace intake {

// True when `pattern` matches the whole of `name`. "*" matches any run of characters, none
// included; "?" matches exactly one character (one UTF-8 sequence); every other pattern byte
// matches a name byte equal to it without regard to ASCII case. A mismatch after a "*" retries
// with the "*" covering one more character, so "*.*" matches only names holding a dot.
bool wildcard_match(std::string_view pattern, std::string_view name);

} // namespace intake
