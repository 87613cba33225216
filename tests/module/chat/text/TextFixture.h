/*
 * Sets up the global state that the chat text tests share and tears it down again. The constructor
 * resets the modules, installs the user services, the time and the strings, then makes two pooled
 * users and hooks in a picture transport that answers from memory. The order counts: the reset
 * comes first, or it would wipe what follows. Tests steer the transport through failing and read
 * the addresses it was asked for from requested.
 */
#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "module/chat/text/SmartText.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumo::test {

inline const QString kAnna = QStringLiteral("a0000000000000000000000000000001");
inline const QString kBoris = QStringLiteral("b0000000000000000000000000000002");
inline constexpr double kNow = 1'000'000'000;

// Fresh statics, a few strings, pooled users and a picture transport that serves a 40 x 40
// PNG for every address it is asked (or fails the ones the test names).
class TextTest : public ::testing::Test {
protected:
    TextTest()
    {
        resetModuleState();
        UserServices users;
        Buffs::fillUserServices(users);
        installUserServices(std::move(users));
        Server::setTime(kNow);
        StringStore& s = StringStore::instance();
        // Only these keys have a text. There is a "card_7" but no "card_23", and the card tests
        // rely on that gap.
        s.addBundle(QStringLiteral("en"), StringStore::BASE,
                    QJsonObject{{QStringLiteral("whispered"), QStringLiteral("whispered")},
                                {QStringLiteral("to"), QStringLiteral("to")},
                                {QStringLiteral("cock_says"), QStringLiteral("Cock-a-doodle")},
                                {QStringLiteral("cow_says"), QStringLiteral("Moo")},
                                {QStringLiteral("pig_says"), QStringLiteral("Oink")},
                                {QStringLiteral("goat_says"), QStringLiteral("Meh")},
                                {QStringLiteral("card_7"), QStringLiteral("Bomb")},
                                {QStringLiteral("yesterday_at"), QStringLiteral("Yesterday {0}")},
                                {QStringLiteral("moderador_delete_this_msg"),
                                 QStringLiteral("Deleted by a moderator")}});
        s.setLocaleChain({QStringLiteral("en")});
        anna = user(kAnna, QStringLiteral("Anna"), true, 3);
        boris = user(kBoris, QStringLiteral("Boris"), false, 5);
        Settings::IMG_URL = QStringLiteral("https://img.test");
        // The transport captures this and answers before it returns. An address is noted in
        // requested whether it then succeeds or fails, and failing is read on each request, so a
        // test must fill it before its line asks for the picture.
        BitmapLoaderManager::setTransport([this](const QUrl& url, auto done) {
            requested << url.toString();
            if (failing.contains(url.toString())) {
                done(Fetched{{}, QStringLiteral("404")});
                return;
            }
            done(Fetched{png(), {}});
        });
    }
    ~TextTest() override
    {
        // Clears the transport first, because its lambda points at this fixture and must not
        // outlive it.
        BitmapLoaderManager::setTransport({});
        resetModuleState();
    }

    // The user is put into the pool as well as returned, so code that knows only the id can find
    // it. setOnline() has to stay after addUser(), or the pool would overwrite the presence asked
    // for.
    static UserPtr user(const QString& id, const QString& name, bool online, int level)
    {
        UserPtr u = User::make(id);
        PoolUsers::addUser(u); // the pool sets presence from the online list
        u->setName(name);
        u->setOnline(online);
        u->setLvl(level);
        return u;
    }

    static QByteArray png()
    {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(QColor(0x33, 0x99, 0x33));
        QByteArray bytes;
        // The buffer writes straight into bytes, so there is nothing to flush before the return.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return bytes;
    }

    // The catalogue with cards whose actions are the animal buffs and the speaker.
    static void animalCards()
    {
        // Wraps one action in the list form that a catalogue entry has. Card 7 gets an empty map
        // instead and so carries no action.
        const auto card = [](int action) {
            return QVariantMap{{QStringLiteral("duration"), 1e9},
                               {QStringLiteral("actions"), QVariantList{action}}};
        };
        Cards::importCards({{QStringLiteral("23"), card(Cards::ANIMAL_CHICKEN)},
                            {QStringLiteral("30"), card(Cards::ANIMAL_COW)},
                            {QStringLiteral("31"), card(Cards::ANIMAL_PIG)},
                            {QStringLiteral("32"), card(Cards::ANIMAL_GOAT)},
                            {QStringLiteral("62"), card(Cards::SPEAKER)},
                            {QStringLiteral("7"), QVariantMap{}}});
    }

    // Text runs only, as one string.
    static QString texts(const SmartText& line)
    {
        // Picture elements are skipped, but icon glyphs are text elements and are part of the
        // result.
        QString out;
        for (const auto& e : line.elementsVector())
            if (e->kind == SmartText::Element::Kind::Text)
                out += e->text;
        return out;
    }

public:
    // These members are public because the template rows read anna and boris through a const
    // TextTest&, which protected access would refuse. They are initialised before the constructor
    // body and destroyed after the destructor body, so the directory and the clock exist during
    // both resets.
    zb::test::TempDataDir dataDir;
    zb::test::ManualClock clock{1000};
    UserPtr anna, boris;
    QStringList requested;
    QStringList failing;
};

} // namespace lumo::test
