#pragma once

#include <QList>
#include <QString>

namespace lumo {

// The characters a field accepts, written as the text areas' `restrict` takes them: listed
// characters and ranges ("a-z") are accepted; a leading "^" accepts everything and excludes what
// follows, and each later "^" switches between accepting and excluding; "\" escapes "-", "^"
// and "\". A null text accepts everything, an empty one nothing.
class CharRestrict {
public:
    CharRestrict() = default;
    explicit CharRestrict(const QString& restrict);

    bool allows(char32_t c) const;

private:
    struct Range {
        char32_t lo, hi;
        bool accept;
    };
    bool m_any = true;     // null restrict
    bool m_initial = true; // what a character matching no range gets
    QList<Range> m_ranges;
};

struct EntryResult {
    QString text;
    int cursor = 0;
    bool changed = false; // the field must be given `text` back
};

// Keeps a user's edit of a field within its rules: the text went from `before` to `after`,
// with the cursor at `cursor` in `after`. What was typed or pasted loses the characters that
// `restrict` refuses (and line breaks where the field takes none), then is cut to whole
// characters (grapheme clusters) that fit `maxChars` 16-bit code units (0: no limit). Removals
// always stand; text that was already longer than `maxChars` is not cut.
EntryResult filterEntry(const QString& before, const QString& after, int cursor,
                        const CharRestrict& restrict, int maxChars, bool lineBreaks);

} // namespace lumo
