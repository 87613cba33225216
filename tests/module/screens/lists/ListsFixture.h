/*
 * Gives the list tests a world they control: the module's statics are reset before and after each
 * test, time moves when the manual clock is advanced, and profile requests wait in a fake
 * transport until the test answers them. Actions such as sliding the drawer or entering a room are
 * not carried out but appended as lines to one list, so a test can compare both what happened and
 * in what order. A typical test pools some users, triggers something, sends the loader's batch,
 * answers it by index and then looks at the rows. The signed-in user is "me" from the start.
 */
#pragma once

#include "FakeTransport.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/ListActions.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "platform/store/Store.h"

#include <ostream>

#include <QStringList>

#include <gtest/gtest.h>

using namespace lumo;

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// gtest looks these overloads up through the namespace of the argument, so they must stay inside
// Qt's namespace macros.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

// Users are 32-character ids: a tag, a marker that ends it, padding.
inline QString uid(const QString& tag)
{
    // Without the marker, tags "r1" and "r10" would pad to the same id, because the padding is
    // zeros too. With it they begin "r1x" and "r10x". "me" becomes "mex" and 29 zeros. A tag of
    // more than 31 characters would come out too long, as leftJustified does not cut by default.
    return QString(tag + QLatin1Char('x')).leftJustified(User::ID_LENGTH, QLatin1Char('0'));
}

// Fresh statics, a manual clock, a profile service the test answers, a private data folder,
// and every action the lists take recorded as a line.
class ListsTest : public ::testing::Test {
protected:
    // The reset comes first, as it would undo the transport, the time, the actions and the sign-in
    // set after it.
    ListsTest()
    {
        resetModuleState();
        UserLoader::start(&transport);
        Server::setTime(1e9);
        ListActions::install({
            .slideDrawer = [this] { actions << QStringLiteral("slide"); },
            .closeAll = [this] { actions << QStringLiteral("closeAll"); },
            .showUserMenu = [this](const QString& id) { actions << QStringLiteral("menu ") + id; },
            .goToUserTranslation =
                [this](const QString& id) { actions << QStringLiteral("broadcast ") + id; },
            .goInRoom = [this](const QString& id) { actions << QStringLiteral("room ") + id; },
            .openMySubscription = [this] { actions << QStringLiteral("subscriptions"); },
            .openViewers = [this] { actions << QStringLiteral("viewers"); },
            .openRoomsHistory = [this] { actions << QStringLiteral("rooms history"); },
        });
        signIn(uid(QStringLiteral("me")));
    }
    // The loader holds the address of transport and the actions capture this, so the reset happens
    // here, while the members still exist.
    ~ListsTest() override { resetModuleState(); }

    void signIn(const QString& id) { My::setInfo(User::make(id)); }
    // A profile in the pool, answered at once by the loader.
    UserPtr pooled(const QString& id, const QString& name, int experience = 0)
    {
        UserPtr u = User::make(id);
        u->setName(name);
        u->setExperience(experience);
        PoolUsers::addUser(u);
        return u;
    }
    static QVariantMap profile(const QString& name, int experience = 0)
    {
        return {{QStringLiteral("name"), name}, {QStringLiteral("experience"), experience}};
    }
    void live(const QString& id, bool noCam = false, bool hidden = false)
    {
        // The room id is the user's own id, so the user broadcasts in their own room.
        PostersScreen::broadcastStart(
            {{QStringLiteral("uid"), id},
             {QStringLiteral("roomId"), id},
             {QStringLiteral("noFace"), noCam ? PostersScreen::NO_CAM : QString()},
             {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("hidden"), hidden}}}});
    }
    // The card that hides its holder, held by `id` since now.
    void invisible(const QString& id)
    {
        // The card must be known before the buff that refers to it by number. The buff starts at
        // the current server time.
        Cards::importCards(
            {{QStringLiteral("22"), QVariantMap{{QStringLiteral("duration"), 1e9},
                                                {QStringLiteral("actions"), QVariantList{22}}}}});
        Buffs::addBuff(id, 22, Server::time());
    }
    std::shared_ptr<zb::store::Store> openStore()
    {
        // Opens the store of whoever is signed in now, so call signIn first when a test needs
        // another user.
        auto store = zb::store::Store::open(My::info()->iid());
        My::setLso(store);
        return store;
    }

public:
    // Declared first and so destroyed last, after the other members.
    zb::test::TempDataDir data;
    zb::test::ManualClock clock{1000};
    lumo::test::FakeTransport transport;
    QStringList actions;
};
