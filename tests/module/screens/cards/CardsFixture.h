#pragma once

#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/users/User.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>

inline constexpr double kNow = 1'000'000'000; // a whole second of server time
inline const QString kMe = QStringLiteral("100000000000000000001");
inline const QString kOther = QStringLiteral("100000000000000000002");

// The overlay layers, a catalogue of a few cards, the signed-in user and the server clock at
// kNow; `window` puts items on screen so their frame handlers run.
class CardsFixture : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        Server::setTime(kNow);
        My::setInfo(User::make(kMe));
        window.resize(400, 300);
        useBundle(QStringLiteral("en"));
    }
    // The stand-in's bundle of a language, as the module loads it.
    static void useBundle(const QString& lang)
    {
        auto& store = StringStore::instance();
        store.reset();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        store.addBundle(lang, StringStore::BASE, QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
        LumoPreloader::setDFLT_LANG(lang);
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        StringStore::instance().reset();
        resetModuleState();
    }
    // Card id to record; every card here lasts a minute unless the record says otherwise.
    static void catalogue(std::initializer_list<std::pair<int, QVariantMap>> cards)
    {
        QVariantMap all;
        for (const auto& [id, record] : cards) {
            QVariantMap r = record;
            if (!r.contains(QStringLiteral("duration")))
                r.insert(QStringLiteral("duration"), 60000);
            all.insert(QString::number(id), r);
        }
        Cards::importCards(all);
    }
    void advance(qint64 ms)
    {
        clock.advance(ms);
        FrameTicker::instance().tick();
    }

    QQuickWindow window;
};
