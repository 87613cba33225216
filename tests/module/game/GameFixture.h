#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace lumo::test {

inline const QString kMe = QStringLiteral("m0000000000000000000000000000001");
inline const QString kOther = QStringLiteral("o0000000000000000000000000000002");
inline constexpr double kNow = 1'000'000'000;

// A card record as the server sends it.
inline QVariantMap card(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap m;
    for (const auto& [k, v] : fields)
        m.insert(k, v);
    return m;
}

inline QVariantList codes(std::initializer_list<int> actions)
{
    QVariantList out;
    for (int a : actions)
        out << a;
    return out;
}

// Fresh statics, a manual clock with the server clock at kNow, the catalogue's buff hooks on
// the user records, and the signed-in user kMe.
class GameTest : public ::testing::Test {
protected:
    GameTest()
    {
        resetModuleState();
        UserServices users;
        Buffs::fillUserServices(users);
        installUserServices(std::move(users));
        Server::setTime(kNow);
    }
    ~GameTest() override { resetModuleState(); }

    void signIn(int level = 0)
    {
        me = User::make(kMe);
        me->setLvl(level);
        PoolUsers::addUser(me);
        My::setInfo(me);
    }

    zb::test::TempDataDir dataDir;
    zb::test::ManualClock clock{1000};
    UserPtr me;
};

} // namespace lumo::test
