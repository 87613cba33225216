/*
 * Spells Cyrillic and Arabic text out in Latin letters by table lookup. toEN picks one of three
 * tables by the interface language and walks the text from left to right, trying two characters
 * before one and copying what the table lacks. The tables are built once, for the first text that
 * is not empty, and are only read after that.
 */
#include "module/chat/translit/Transliter.h"

#include <QHash>

namespace lumo {

namespace {

using Table = QHash<QString, QString>;

Table cyrillic()
{
    // The two arrays are matched by position, so a letter added to one needs its spelling at the
    // same place in the other. The assertion below leaves out the literal's closing zero and
    // catches a difference in length, but not two swapped spellings.
    static const char16_t letters[] = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    static const char* const latin[] = {"a",  "b", "v", "g",  "d",  "e", "jo", "zh", "z",
                                        "i",  "'", "k", "l",  "m",  "n", "o",  "p",  "r",
                                        "s",  "t", "u", "f",  "kh", "c", "ch", "sh", "shh",
                                        "''", "y", "'", "eh", "ju", "ja"};
    static_assert(std::size(letters) - 1 == std::size(latin));
    Table t;
    for (size_t i = 0; i < std::size(latin); ++i) {
        const QString key(QChar(letters[i]));
        const QString value = QString::fromLatin1(latin[i]);
        t.insert(key, value);
        // Only Cyrillic has case: capitals spell out in capitals (Щ gives SHH).
        t.insert(key.toUpper(), value.toUpper());
    }
    return t;
}

Table arabic()
{
    // Each letter is listed by its plain code point and by its isolated presentation form, since a
    // text may hold either. Only U+062D reads differently: "ha" plain, "h" isolated.
    struct Letter {
        char16_t base, isolated;
        const char* latin;
        const char* isolatedLatin; // when the isolated form reads otherwise
    };
    static const Letter letters[] = {
        {u'\u0627', u'\uFE8D', "a", nullptr},  {u'\u0621', u'\uFE80', "e", nullptr},
        {u'\u0628', u'\uFE8F', "b", nullptr},  {u'\u062A', u'\uFE95', "t", nullptr},
        {u'\u062B', u'\uFE99', "c", nullptr},  {u'\u062C', u'\uFE9D', "j", nullptr},
        {u'\u062D', u'\uFEA1', "ha", "h"},     {u'\u062E', u'\uFEA5', "kh", nullptr},
        {u'\u062F', u'\uFEA9', "d", nullptr},  {u'\u0630', u'\uFEAB', "z'", nullptr},
        {u'\u0631', u'\uFEAD', "r", nullptr},  {u'\u0632', u'\uFEAF', "z", nullptr},
        {u'\u0633', u'\uFEB1', "s", nullptr},  {u'\u0634', u'\uFEB5', "sh", nullptr},
        {u'\u0635', u'\uFEB9', "s", nullptr},  {u'\u0636', u'\uFEBD', "d", nullptr},
        {u'\u0637', u'\uFEC1', "t", nullptr},  {u'\u0638', u'\uFEC5', "z", nullptr},
        {u'\u0639', u'\uFEC9', "'", nullptr},  {u'\u063A', u'\uFECD', "gh", nullptr},
        {u'\u0641', u'\uFED1', "f", nullptr},  {u'\u0642', u'\uFED5', "q", nullptr},
        {u'\u0643', u'\uFED9', "k", nullptr},  {u'\u0644', u'\uFEDD', "l", nullptr},
        {u'\u0645', u'\uFEE1', "m", nullptr},  {u'\u0646', u'\uFEE5', "n", nullptr},
        {u'\u0647', u'\uFEE9', "h", nullptr},  {u'\u0648', u'\uFEED', "u", nullptr},
        {u'\u064A', u'\uFEF1', "y", nullptr},  {u'\u0622', u'\uFE81', "ea", nullptr},
        {u'\u0629', u'\uFE93', "at", nullptr}, {u'\u0649', u'\uFEEF', "aa", nullptr},
    };
    Table t;
    for (const Letter& l : letters) {
        t.insert(QString(QChar(l.base)), QString::fromLatin1(l.latin));
        t.insert(QString(QChar(l.isolated)),
                 QString::fromLatin1(l.isolatedLatin ? l.isolatedLatin : l.latin));
    }
    t.insert(QString(QChar(u'\uFEFB')), QStringLiteral("la"));
    // Letter by letter this pair would give "al"; as a key of its own it gets the blank and the
    // hyphen.
    t.insert(QString::fromUtf16(u"\u0627\u0644"), QStringLiteral(" al-"));
    t.insert(QString::fromUtf16(u"\u0631\u0647"), QStringLiteral("rah"));
    t.insert(QString(QChar(u'\u064E')), QStringLiteral("a"));
    t.insert(QString(QChar(u'\u064F')), QStringLiteral("u"));
    t.insert(QString(QChar(u'\u0650')), QStringLiteral("i"));
    for (char16_t d = 0; d < 10; ++d)
        t.insert(QString(QChar(char16_t(u'\u06F0' + d))), QString(QChar(u'0' + d)));
    return t;
}

struct Lookups {
    Table forRu, forAr, all;
    Lookups()
    {
        const Table ru = cyrillic();
        const Table ar = arabic();
        forRu = ar;
        forAr = ru;
        all = ru;
        // The two scripts share no key, so the merge replaces nothing.
        all.insert(ar);
    }
};

const Lookups& lookups()
{
    static const Lookups l;
    return l;
}

} // namespace

QString Transliter::toEN(const QString& text, const QString& lang)
{
    if (text.isEmpty())
        return text;
    const Lookups& l = lookups();
    // The match is exact: "ru_RU" or "RU" would take the table with both scripts.
    const Table& table = lang == u"ru" ? l.forRu : lang == u"ar" ? l.forAr : l.all;
    QString out;
    // An estimate, not a limit: щ alone gives three letters, and the string grows when it must.
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        if (i + 1 < text.size()) {
            // value() gives an empty string for a key the table lacks, so empty means no match
            // here and below. An entry with an empty spelling would count as missing.
            const QString pair = table.value(text.mid(i, 2));
            if (!pair.isEmpty()) {
                out += pair;
                i += 2;
                continue;
            }
        }
        // The step is one UTF-16 unit. The halves of a surrogate pair match nothing and are copied
        // one after the other, which keeps the character whole.
        const QString one = table.value(text.mid(i, 1));
        if (!one.isEmpty())
            out += one;
        else
            out += text[i];
        ++i;
    }
    return out;
}

} // namespace lumo
