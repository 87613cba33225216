// The "basicData" shared object carries the server's settings, prices and gift sets; its sync
// arrives as AMF and is read into QVariant as the session does before MySO applies it.
// First byte: bit 0 AMF3.
#include "FuzzApp.h"
#include "module/channels/MySO.h"
#include "module/channels/UsersBun.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QVariantMap>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureFuzzApp();
    const std::optional<QVariant> value = decodeOne(
        QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), data[0] & 1);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap sync = value->toMap();

    Settings::reset();
    MySO::reset();
    My::reset();
    PoolUsers::reset();
    Online::reset();
    User::setExpToLvl({});
    std::optional<int> multiplier;
    QObject context;
    QObject::connect(MySO::notifier(), &BasicDataNotifier::multiplierArrived, &context,
                     [&](int m) { multiplier = m; });
    // Users whose level the new table recomputes.
    const UserPtr me = User::make(QString(User::ID_LENGTH, u'm'));
    me->setExperience(250);
    My::setInfo(me);
    const UserPtr other = User::make(QString(User::ID_LENGTH, u'o'));
    other->setExperience(-7);
    PoolUsers::addUser(other);

    const bool leave = MySO::applyBasicData(sync);
    if (leave != sync.contains(QStringLiteral("giftSets")) || !MySO::settingsLoaded())
        std::abort();
    if (!multiplier || *multiplier == 0)
        std::abort();
    for (const UserPtr& u : {me, other})
        if (u->lvl() < 0 || (!User::expToLvl().isEmpty() && u->lvl() >= User::expToLvl().size()))
            std::abort();
    // Every tier the table holds answers by its name.
    if (const std::shared_ptr<UsersBun> bun = Settings::usersBun.get()) {
        for (const char* t : {"a", "b", "c", "d", "e"})
            (void)bun->tier(QString::fromLatin1(t));
    }

    MySO::reset();
    PoolUsers::reset();
    My::reset();
    return 0;
}
