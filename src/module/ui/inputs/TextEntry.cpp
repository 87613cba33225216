/*
 * Decides which part of a user's edit a field keeps. CharRestrict turns its pattern into an
 * ordered list of accepting and refusing ranges. filterEntry compares the texts before and after
 * the edit to find the inserted piece, filters and shortens that piece alone, and joins it to the
 * untouched text on both sides.
 */
#include "module/ui/inputs/TextEntry.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace lumo {

namespace {

QList<char32_t> codePoints(const QString& s)
{
    QList<char32_t> out;
    for (char32_t c : s.toUcs4())
        out.append(c);
    return out;
}

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

} // namespace

CharRestrict::CharRestrict(const QString& restrict) : m_any(restrict.isNull())
{
    if (m_any)
        return;
    const QList<char32_t> cps = codePoints(restrict);
    qsizetype i = 0;
    bool accept = true;
    m_initial = false;
    // For "^a-z^m" unmatched characters pass, a to z are refused and m is accepted again.
    if (!cps.isEmpty() && cps.first() == U'^') {
        m_initial = true;
        accept = false;
        i = 1;
    }
    // Reads one character, escaped or not; `special` tells an unescaped "^" or "-".
    auto next = [&](bool& special) {
        special = false;
        char32_t c = cps[i++];
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c == U'\\' && i < cps.size())
            return cps[i++];
        special = c == U'^' || c == U'-';
        return c;
    };
    while (i < cps.size()) {
        bool special = false;
        const char32_t c = next(special);
        if (special && c == U'^') {
            accept = !accept;
            continue;
        }
        char32_t hi = c;
        // A "-" makes a range only when a character follows it, so in "0-9-" the last one is a
        // plain character.
        if (i + 1 < cps.size() && cps[i] == U'-') {
            ++i;
            bool hiSpecial = false;
            hi = next(hiSpecial);
        }
        m_ranges.append({std::min(c, hi), std::max(c, hi), accept});
    }
}

bool CharRestrict::allows(char32_t c) const
{
    if (m_any)
        return true;
    bool ok = m_initial;
    // No early exit: the last matching range wins, which lets a later part of the pattern override
    // an earlier one.
    for (const Range& r : m_ranges)
        if (c >= r.lo && c <= r.hi)
            ok = r.accept;
    return ok;
}

EntryResult filterEntry(const QString& before, const QString& after, int cursor,
                        const CharRestrict& restrict, int maxChars, bool lineBreaks)
{
    const qsizetype cur = std::clamp<qsizetype>(cursor, 0, after.size());
    const qsizetype shorter = std::min(before.size(), after.size());
    // The edit sits just before the cursor: the suffix after the cursor is kept text.
    qsizetype suffix = 0;
    // Stopping at the cursor settles repeated letters: "aa" turned into "aaa" with the cursor at 1
    // means the first "a" was inserted.
    while (suffix < shorter && suffix < after.size() - cur &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    qsizetype prefix = 0;
    while (prefix < shorter - suffix && before[prefix] == after[prefix])
        ++prefix;
    // Never start or end the edit inside a surrogate pair.
    if (prefix > 0 && after[prefix - 1].isHighSurrogate())
        --prefix;
    if (suffix > 0 && after.size() - suffix > prefix &&
        after[after.size() - suffix].isLowSurrogate())
        --suffix;

    const QString inserted = after.mid(prefix, after.size() - suffix - prefix);
    const qsizetype removed = before.size() - suffix - prefix;

    QString allowed;
    for (char32_t c : inserted.toUcs4())
        if (restrict.allows(c) && (lineBreaks || !isLineBreak(c)))
            allowed.append(QString::fromUcs4(&c, 1));

    QString kept = allowed;
    if (maxChars > 0) {
        // With a limit of 5, replacing one character of "abcd" by "xyz" leaves room for 5 - 3 = 2,
        // so "xy" is kept.
        const qsizetype room = std::max<qsizetype>(0, maxChars - (before.size() - removed));
        qsizetype end = 0;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, allowed);
        // toNextBoundary() gives -1 past the end, which also ends the loop.
        for (qsizetype b = graphemes.toNextBoundary(); b > 0 && b <= room;
             b = graphemes.toNextBoundary())
            end = b;
        kept = allowed.left(end);
    }

    EntryResult r;
    r.text = after.left(prefix) + kept + after.right(suffix);
    r.cursor = int(prefix + kept.size());
    r.changed = r.text != after;
    // An edit that stands as made keeps the user's own cursor.
    if (!r.changed)
        r.cursor = int(cur);
    return r;
}

} // namespace lumo
