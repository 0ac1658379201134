#include "settings/ui_text.hpp"

namespace settings {

QString cut_text(const QString& text, int limit) {
    if (limit < 0 || text.size() <= limit)
        return text;
    qsizetype end = 0;
    int characters = 0;
    while (end < text.size() && characters < limit) {
        end +=
            (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate())
                ? 2
                : 1;
        ++characters;
    }
    return text.left(end);
}

} // namespace settings
