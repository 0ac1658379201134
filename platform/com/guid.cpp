/*
 * Writes a Guid as 38 characters of braced text that parse_guid reads back to the same value.
 */
#include "platform/com/guid.hpp"

#include "platform/number_text.hpp"

namespace com {

std::string format_guid(const Guid& guid) {
    using platform::hex_text;
    std::string text = "{" + hex_text(guid.data1, 8, true) + "-" + hex_text(guid.data2, 4, true) +
                       "-" + hex_text(guid.data3, 4, true) + "-";
    for (std::size_t i = 0; i < guid.data4.size(); ++i) {
        // Splits the eight bytes into groups of two and six.
        if (i == 2)
            text += '-';
        text += hex_text(guid.data4[i], 2, true);
    }
    text += '}';
    return text;
}

} // namespace com
