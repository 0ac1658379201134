/*
 * Shortens UTF-8 text by characters, not bytes.
 */
#include "platform/utf8_text.hpp"

namespace platform {

std::string cut_characters(std::string text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue; // continues the character before
        // With max_chars 1, "éa" is cut at byte 2, where "a" starts.
        if (chars++ == max_chars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

} // namespace platform
