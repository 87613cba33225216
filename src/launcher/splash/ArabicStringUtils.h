#pragma once

#include <QString>

namespace zb::launcher::splash {

// Turns Arabic text into what a plain left-to-right text field can show: display order, with
// each letter in its joined presentation form. The splash's text fields do no shaping or
// bidi of their own.
class ArabicStringUtils {
public:
    // The four forms of one letter; 0 where nothing is written in that position.
    struct Forms {
        char16_t isolated;
        char16_t initial;
        char16_t medial;
        char16_t final;
    };

    // The forms of a letter of U+0622..U+063A or U+0641..U+064A; nullptr for any other.
    static const Forms* letterForms(char32_t letter);

    QString GetCorrectArabic(const QString& text) const;
};

} // namespace zb::launcher::splash
