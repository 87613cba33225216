#pragma once

#include <QStringView>

// Script tests the rich line chooses faces by (the app's action hub keeps the same rules, in a
// layer above the chat).
namespace lumo::scripts {

// Hangul compatibility jamo or syllables.
inline bool hasKorean(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3130 && u <= 0x318F) || (u >= 0xAC00 && u <= 0xD7AF))
            return true;
    }
    return false;
}

inline bool hasArabic(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

} // namespace lumo::scripts
