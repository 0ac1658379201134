#pragma once

#include "lang/language_texts.hpp"

#include <QString>

namespace settings {

// What a control shows for a text with a key: the language file's text when a language is in
// use (empty when the file lacks the key), the built-in English text otherwise.
inline QString ui_text(const lang::LanguageTexts& texts, lang::TextKey key, const char* english) {
    if (texts.in_use())
        return QString::fromStdString(texts.text(key));
    return QString::fromUtf8(english);
}

// The first `limit` characters of `text`, never splitting a character (a character made of two
// UTF-16 units counts once). The dialog reads its fields into fixed-size buffers: this is
// that cut.
QString cut_text(const QString& text, int limit);

} // namespace settings
