/*
 * Holds the language lists with their native titles and reduces a locale code to an id the
 * interface offers. correctLang() tests candidates against map(), which is built from langs(), so
 * a new entry there also becomes an accepted result. chats() is a separate list and has no part in
 * that.
 */
#include "platform/lang/LanguageTable.h"

#include <QStringList>

namespace zb::lang {

const QList<LanguageTable::Entry>& LanguageTable::langs()
{
    static const QList<Entry> list{
        {en_US, QStringLiteral("English")},
        {ru_RU, QStringLiteral("Русский")},
        {es_ES, QStringLiteral("Español (España)")},
        {pt_PT, QStringLiteral("Português (Portugal)")},
        {de_DE, QStringLiteral("Deutsch")},
        {it_IT, QStringLiteral("Italiano")},
        {fr_FR, QStringLiteral("Français")},
        {tr_TR, QStringLiteral("Türkçe")},
        {ar_AE, QStringLiteral("العربية")},
        {es_LA, QStringLiteral("Español")},
        {pt_BR, QStringLiteral("Português (Brasil)")},
        {ko_KR, QStringLiteral("한국어")},
        {ja_JP, QStringLiteral("日本語")},
        {th_TH, QStringLiteral("ภาษาไทย")},
        {zh_CN, QStringLiteral("中文(简体)")},
        {zh_TW, QStringLiteral("中文(台灣)")},
        {id_ID, QStringLiteral("Bahasa")},
    };
    return list;
}

// Shorter than langs(): es_LA, pt_BR and zh_TW are left out, so the remaining Spanish, Portuguese
// and Chinese titles need no region.
const QList<LanguageTable::Entry>& LanguageTable::chats()
{
    static const QList<Entry> list{
        {en_US, QStringLiteral("English")},  {ru_RU, QStringLiteral("Русский")},
        {es_ES, QStringLiteral("Español")},  {pt_PT, QStringLiteral("Português")},
        {de_DE, QStringLiteral("Deutsch")},  {it_IT, QStringLiteral("Italiano")},
        {fr_FR, QStringLiteral("Français")}, {tr_TR, QStringLiteral("Türkçe")},
        {ar_AE, QStringLiteral("العربية")},  {ko_KR, QStringLiteral("한국어")},
        {ja_JP, QStringLiteral("日本語")},   {th_TH, QStringLiteral("ภาษาไทย")},
        {zh_CN, QStringLiteral("中文")},     {id_ID, QStringLiteral("Bahasa")},
    };
    return list;
}

const QHash<QString, QString>& LanguageTable::map()
{
    // Built once, at the first call. The hash does not keep the order of langs(), so a list shown
    // to the user should come from there.
    static const QHash<QString, QString> byId = [] {
        QHash<QString, QString> m;
        for (const Entry& e : langs())
            m.insert(e.id, e.title);
        return m;
    }();
    return byId;
}

QString LanguageTable::correctLang(const QString& code)
{
    // The lookups below are case-sensitive and expect a hyphen: "uk_UA" becomes "uk-ua". Only the
    // first underscore is replaced.
    QString c = code.toLower();
    const qsizetype underscore = c.indexOf(u'_');
    if (underscore >= 0)
        c[underscore] = u'-';
    // langs() has no zh_HK entry, so these codes are moved to zh_TW before the lookup.
    if (c.startsWith(zh_HK))
        c = zh_TW;
    // Languages of the former Soviet states get the Russian interface.
    static const QStringList russianSpeaking{
        QStringLiteral("az"), QStringLiteral("be"), QStringLiteral("kk"), QStringLiteral("tg"),
        QStringLiteral("tk"), QStringLiteral("uk"), QStringLiteral("uz")};
    // Only the start is compared, so "uk" and "uk-ua" both end as ru_RU. This has to run before
    // the lookups, which would not know these languages and would fall through to English.
    for (const QString& prefix : russianSpeaking) {
        if (c.startsWith(prefix)) {
            c = ru_RU;
            break;
        }
    }
    // The whole code goes first, so a regional entry wins over the bare language.
    if (map().contains(c))
        return c;
    // Drops the region: "de-at" is tried again as "de".
    const QString two = c.left(2);
    if (map().contains(two))
        return two;
    // Unknown and empty codes end here, so the result is always an id constant or a key of map().
    return en_US;
}

} // namespace zb::lang
