/*
 * Turns markup into a flat list of styled runs. parse() walks the text once from tag to tag: the
 * text between tags has its entities read and is appended in the style on top of a stack, an
 * opening tag pushes a changed copy of that style, and a closing tag cuts the stack back. The
 * colour and size readers give none on bad input, so the style around them stays in force. Refused
 * markup fails as a whole, and plain() can then still get the words out of it.
 */
#include "module/chat/text/RichMarkup.h"

#include <algorithm>

#include <QHash>

namespace lumo {

namespace {

// An open tag with the complete style inside it, inherited values included, so closing a tag only
// means dropping its entry.
struct Open {
    QString tag;
    MarkupRun style;
};

// Reads six or three hex digits, bare or after # or 0x. Any other length gives none, and the
// caller keeps the colour it had.
std::optional<quint32> parseColor(QStringView v)
{
    v = v.trimmed();
    if (v.startsWith(u'#'))
        v = v.mid(1);
    else if (v.startsWith(u"0x", Qt::CaseInsensitive))
        v = v.mid(2);
    bool ok = false;
    if (v.size() == 6) {
        const uint c = v.toUInt(&ok, 16);
        return ok ? std::optional<quint32>(c) : std::nullopt;
    }
    if (v.size() == 3) {
        const uint c = v.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        const uint r = (c >> 8) & 0xF, g = (c >> 4) & 0xF, b = c & 0xF;
        // Multiplying by 17 doubles a hex digit: f80 gives 255, 136 and 0, that is 0xFF8800.
        return (r * 17) << 16 | (g * 17) << 8 | b * 17;
    }
    return std::nullopt;
}

// Sizes from outside stay within what a line can show.
std::optional<double> parseSize(QStringView v)
{
    v = v.trimmed();
    if (v.endsWith(u"px") || v.endsWith(u"pt"))
        v.chop(2);
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!ok || !(d > 0))
        return std::nullopt;
    // A size of 2 becomes 6 and one of 100 becomes 72.
    return std::clamp(d, 6.0, 72.0);
}

// name="value" / name='value' / name=value, names in lower case.
QHash<QString, QString> attributes(QStringView s)
{
    QHash<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Every pass consumes at least one character, a name or a stray = with its value, so the loop
    // ends on malformed input too.
    while (i < n) {
        while (i < n && (s[i].isSpace() || s[i] == u'/'))
            ++i;
        const qsizetype a = i;
        while (i < n && !s[i].isSpace() && s[i] != u'=' && s[i] != u'/')
            ++i;
        const QString name = s.mid(a, i - a).toString().toLower();
        while (i < n && s[i].isSpace())
            ++i;
        QString value;
        if (i < n && s[i] == u'=') {
            ++i;
            while (i < n && s[i].isSpace())
                ++i;
            if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
                const QChar q = s[i++];
                const qsizetype b = i;
                while (i < n && s[i] != q)
                    ++i;
                value = RichMarkup::decodeEntities(s.mid(b, i - b));
                // Steps over the closing quote, which is absent only when the text ran out first.
                if (i < n)
                    ++i;
            } else {
                // An unquoted value runs to the next blank, so the slashes of an address stay in
                // it.
                const qsizetype b = i;
                while (i < n && !s[i].isSpace())
                    ++i;
                value = RichMarkup::decodeEntities(s.mid(b, i - b));
            }
        }
        // A repeated name keeps its last value, and a name without = gets an empty one.
        if (!name.isEmpty())
            out.insert(name, value);
    }
    return out;
}

// Later declarations win and unknown properties are passed over. A colour or size that cannot be
// read leaves the run as it was, while weight, slant and underline are set either way, so a normal
// weight inside a bold tag turns bold off.
void applyStyle(MarkupRun& run, const QString& style)
{
    for (const QString& decl : style.split(u';')) {
        const qsizetype colon = decl.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = decl.left(colon).trimmed().toLower();
        const QString value = decl.mid(colon + 1).trimmed().toLower();
        if (key == u"color") {
            if (auto c = parseColor(value))
                run.color = c;
        } else if (key == u"font-size") {
            if (auto s = parseSize(value))
                run.size = s;
        } else if (key == u"font-weight") {
            // Numeric weights count as bold from 600 up; a word that is no number converts to 0.
            run.bold = value == u"bold" || value.toInt() >= 600;
        } else if (key == u"font-style") {
            run.italic = value == u"italic";
        } else if (key == u"text-decoration") {
            run.underline = value.contains(u"underline");
        }
    }
}

// Extends the last run when the styles are equal, otherwise starts a new one. Comparing copies
// with their text cleared lets the default equality look at the style alone, link and window
// included.
void appendText(QList<MarkupRun>& runs, const MarkupRun& style, const QString& text)
{
    if (text.isEmpty())
        return;
    MarkupRun run = style;
    run.text.clear();
    if (!runs.isEmpty()) {
        MarkupRun& last = runs.last();
        MarkupRun probe = last;
        probe.text.clear();
        // A break stays a run of its own, because parse() recognises one by a text of exactly one
        // newline.
        if (probe == run && last.text != u"\n") {
            last.text += text;
            return;
        }
    }
    run.text = text;
    runs.append(run);
}

// Breaks carry the default style, whatever tag they stand in.
void appendBreak(QList<MarkupRun>& runs)
{
    MarkupRun br;
    br.text = QStringLiteral("\n");
    runs.append(br);
}

} // namespace

QString RichMarkup::decodeEntities(QStringView text)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
    };
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        // The semicolon must come within 12 characters, so a lone & in prose is not paired with a
        // distant one. The highest code point, written #x10FFFF, needs 9.
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView name = text.mid(i + 1, semi - i - 1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok, 10);
            if (ok) {
                // Zero, surrogates and values past the Unicode range cannot stand as characters
                // and become U+FFFD. Digits that do not parse leave the reference as written.
                const bool valid =
                    code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
                const char32_t cp = valid ? char32_t(code) : char32_t(0xFFFD);
                out.append(QString::fromUcs4(&cp, 1));
                // Scanning goes on after the semicolon, so a decoded character is never decoded a
                // second time.
                i = semi + 1;
                continue;
            }
        } else if (const auto it = named.constFind(name.toString()); it != named.cend()) {
            out.append(*it);
            i = semi + 1;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

std::optional<QList<MarkupRun>> RichMarkup::parse(const QString& markup)
{
    if (markup.size() > MAX_LENGTH)
        return std::nullopt;
    QList<MarkupRun> runs;
    QList<Open> stack;
    // Returns a copy, which an opening tag can change and push without touching the style around
    // it.
    const auto style = [&stack] { return stack.isEmpty() ? MarkupRun() : stack.last().style; };
    qsizetype i = 0;
    const qsizetype n = markup.size();
    while (i < n) {
        const qsizetype lt = markup.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? n : lt;
        appendText(runs, style(), decodeEntities(QStringView(markup).mid(i, textEnd - i)));
        if (lt < 0)
            break;
        // Comments are skipped before the tag scan, since a quote or > inside them would mislead
        // it. The search for the end starts past the opening dashes, so these cannot serve as the
        // closing ones.
        if (QStringView(markup).mid(lt).startsWith(u"<!--")) {
            const qsizetype end = markup.indexOf(QStringLiteral("-->"), lt + 4);
            if (end < 0)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        // The tag's end, past quoted attribute values.
        qsizetype gt = lt + 1;
        QChar quote;
        for (; gt < n; ++gt) {
            const QChar c = markup.at(gt);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        // Also reached when a quote is never closed, as the scan then runs over each later > to
        // the end.
        if (gt >= n)
            return std::nullopt;
        QStringView tag = QStringView(markup).mid(lt + 1, gt - lt - 1).trimmed();
        i = gt + 1;
        const bool closing = tag.startsWith(u'/');
        if (closing)
            tag = tag.mid(1).trimmed();
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !tag[nameEnd].isSpace() && tag[nameEnd] != u'/')
            ++nameEnd;
        const QString name = tag.left(nameEnd).toString().toLower();
        if (name.isEmpty())
            continue;
        if (closing) {
            // Closes the nearest open tag of that name together with all opened inside it: with b,
            // i and u open, closing i leaves only b. A closing tag without a partner is ignored.
            for (qsizetype k = stack.size() - 1; k >= 0; --k) {
                if (stack.at(k).tag == name) {
                    stack.resize(k);
                    if (name == u"p")
                        appendBreak(runs);
                    break;
                }
            }
            continue;
        }
        if (name == u"br") {
            appendBreak(runs);
            continue;
        }
        MarkupRun next = style();
        const QHash<QString, QString> attrs = attributes(tag.mid(nameEnd));
        if (name == u"b" || name == u"strong") {
            next.bold = true;
        } else if (name == u"i" || name == u"em") {
            next.italic = true;
        } else if (name == u"u") {
            next.underline = true;
        } else if (name == u"font") {
            if (auto c = parseColor(attrs.value(QStringLiteral("color"))))
                next.color = c;
            if (auto s = parseSize(attrs.value(QStringLiteral("size"))))
                next.size = s;
        } else if (name == u"span") {
            applyStyle(next, attrs.value(QStringLiteral("style")));
        } else if (name == u"a") {
            next.href = attrs.value(QStringLiteral("href")).trimmed();
            next.target = attrs.value(QStringLiteral("target"));
        } else if (name == u"p") {
            // A paragraph starts on a fresh line, but adds no break when it comes first or one is
            // already there. Two paragraphs a and b give a, a break and b, the break coming from
            // the end of the first.
            if (!runs.isEmpty() && runs.last().text != u"\n")
                appendBreak(runs);
            if (attrs.contains(QStringLiteral("style")))
                applyStyle(next, attrs.value(QStringLiteral("style")));
        } else {
            continue; // a tag we do not know: its text stays, in the style around it
        }
        // A self-closed tag has no content; pushing it would leave its style on the text that
        // follows.
        if (tag.endsWith(u'/'))
            continue;
        // Checked before the push, so at most MAX_DEPTH tags stand open. Tags still open when the
        // text ends are no error.
        if (stack.size() >= MAX_DEPTH)
            return std::nullopt;
        stack.append({name, next});
    }
    // Takes off the break that the last paragraph's end added, and other trailing ones, so the
    // text does not end in blank lines.
    while (!runs.isEmpty() && runs.last().text == u"\n")
        runs.removeLast();
    return runs;
}

// Drops whatever stands between a < and the next >, with no regard for quotes or nesting, so there
// is no input it refuses.
QString RichMarkup::plain(const QString& markup)
{
    QString out;
    qsizetype i = 0;
    while (i < markup.size()) {
        const qsizetype lt = markup.indexOf(u'<', i);
        if (lt < 0) {
            out += decodeEntities(QStringView(markup).mid(i));
            break;
        }
        out += decodeEntities(QStringView(markup).mid(i, lt - i));
        const qsizetype gt = markup.indexOf(u'>', lt + 1);
        if (gt < 0) {
            // A < that is never closed is kept as text, with all that follows it.
            out += decodeEntities(QStringView(markup).mid(lt));
            break;
        }
        i = gt + 1;
    }
    return out;
}

} // namespace lumo
