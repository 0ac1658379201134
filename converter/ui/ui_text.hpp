#pragma once

#include "lang/language_texts.hpp"

#include <QString>

namespace ui {

// What the window shows for a text with a key: the language file's text when a language is
// in use (empty when the file lacks the key), the built-in English text otherwise.
inline QString ui_text(const lang::LanguageTexts& texts, lang::TextKey key) {
    const std::string_view text = texts.display_text(key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace ui
