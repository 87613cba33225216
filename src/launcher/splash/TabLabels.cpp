/*
 * Picks the two splash tab captions from a fixed table, after LangTable has brought the device's
 * code to one of its own forms.
 */
#include "launcher/splash/TabLabels.h"

#include "launcher/lang/LangTable.h"

namespace zb::launcher::splash {

TabLabels tabLabels(const QString& deviceLanguage)
{
    struct Row {
        const QString& lang;
        const char16_t* posters;
        const char16_t* chat;
    };
    // Built on the first call and kept; lang is a reference, so the LangTable strings must outlive
    // the table.
    static const Row rows[] = {
        {LangTable::ru_RU, u"Каталог", u"Чат"},       {LangTable::ar_AE, u"اكتشف", u"دردشة"},
        {LangTable::de_DE, u"Erkunden", u"Chat"},     {LangTable::fr_FR, u"Explorer", u"Chatter"},
        {LangTable::tr_TR, u"Keşfet", u"Sohbet"},     {LangTable::es_ES, u"Explorar", u"Chat"},
        {LangTable::es_LA, u"Explorar", u"Chat"},     {LangTable::ko_KR, u"탐색", u"채팅"},
        {LangTable::ja_JP, u"探究する", u"チャット"}, {LangTable::zh_TW, u"探索", u"聊天"},
        {LangTable::zh_CN, u"探索", u"聊天"},
    };
    const QString lang = LangTable::correctLang(deviceLanguage);
    for (const Row& row : rows) {
        if (row.lang == lang)
            return {QString::fromUtf16(row.posters), QString::fromUtf16(row.chat)};
    }
    // A language with no row, English included, ends here, so the labels are never empty.
    return {QStringLiteral("Explore"), QStringLiteral("Chat")};
}

} // namespace zb::launcher::splash
