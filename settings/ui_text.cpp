/*
 * Cuts by way of UTF-8; a negative limit or an already short text returns it unchanged.
 */
#include "settings/ui_text.hpp"

#include "platform/utf8_text.hpp"

namespace settings {

QString cut_text(const QString& text, int limit) {
    if (limit < 0 || text.size() <= limit)
        return text;
    return QString::fromStdString(
        platform::cut_characters(text.toStdString(), static_cast<std::size_t>(limit)));
}

} // namespace settings
