#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace zb::lang {

// The one language table both programs carry (each links its own copy, so they still share no
// objects): the app's codes with their native names, and the mapping of any device, launch or
// profile code onto one of them.
class LanguageTable {
public:
    struct Entry {
        QString id;
        QString title;
    };

    static inline const QString en_US = QStringLiteral("en");
    static inline const QString ru_RU = QStringLiteral("ru");
    static inline const QString es_ES = QStringLiteral("es-es");
    static inline const QString pt_PT = QStringLiteral("pt-pt");
    static inline const QString de_DE = QStringLiteral("de");
    static inline const QString it_IT = QStringLiteral("it");
    static inline const QString fr_FR = QStringLiteral("fr");
    static inline const QString tr_TR = QStringLiteral("tr");
    static inline const QString ar_AE = QStringLiteral("ar");
    static inline const QString es_LA = QStringLiteral("es");
    static inline const QString pt_BR = QStringLiteral("pt-br");
    static inline const QString ko_KR = QStringLiteral("ko");
    static inline const QString ja_JP = QStringLiteral("ja");
    static inline const QString th_TH = QStringLiteral("th");
    static inline const QString zh_CN = QStringLiteral("zh-cn");
    static inline const QString zh_TW = QStringLiteral("zh-tw");
    static inline const QString zh_HK = QStringLiteral("zh-hk");
    static inline const QString id_ID = QStringLiteral("id");

    // The user-interface languages, in menu order.
    static const QList<Entry>& langs();
    // The chat languages, in menu order.
    static const QList<Entry>& chats();
    // id -> title of `langs`: the codes `correctLang` accepts.
    static const QHash<QString, QString>& map();

    static QString correctLang(const QString& code);
};

} // namespace zb::lang
