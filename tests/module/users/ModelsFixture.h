#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/users/UserServices.h"

#include <optional>
#include <tuple>

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

using namespace lumo;

namespace lumo::test {

// Fills the whole length with one letter and writes the tag over the end: tag 12 replaces the last
// two characters, and the default 0 the last one. The length never changes.
inline QString registeredId(char fill = 'a', int tag = 0)
{
    QString id(User::ID_LENGTH, QChar::fromLatin1(fill));
    const QString suffix = QString::number(tag);
    id.replace(id.size() - suffix.size(), suffix.size(), suffix);
    return id;
}

// Records every buff added or removed, and lets a test make users invisible.
struct FakeBuffs {
    struct Added {
        QString uid;
        int type;
        double start;
        bool operator==(const Added&) const = default;
    };
    QList<Added> added;
    QList<std::pair<QString, int>> removed;
    QSet<QString> invisible;
    std::optional<double> vipDuration;
};

// Fresh statics, a manual clock and a private data folder for every test.
class ModelsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the reset already sees the manual clock and
    // the temporary folder. Services go in after the reset, so that it cannot clear them.
    ModelsTest()
    {
        resetModuleState();
        User::setExpToLvl({});
        installServices();
    }
    // Runs while the clock, the folder and the members used by the services still exist.
    ~ModelsTest() override { resetModuleState(); }

    void installServices()
    {
        // The lambdas hold this and read the members when called, so a change made later in a test
        // takes effect at once.
        UserServices s;
        s.getString = [](const QString& key) -> QString {
            return QStringLiteral("<") + key + QStringLiteral(">");
        };
        s.toEN = [this](const QString& n) -> QString {
            return translit ? QStringLiteral("T") + n : n;
        };
        s.validateProtocol = [](const QString& a) -> QString {
            const qsizetype at = a.indexOf(QLatin1String("://"));
            return at < 0 ? a : QStringLiteral("https") + a.mid(at);
        };
        s.ownBroadcastLikes = [this] { return likes; };
        s.vipCardDuration = [this] { return buffs.vipDuration; };
        s.addBuff = [this](const QString& uid, int type, double start) {
            buffs.added.append({uid, type, start});
        };
        s.delBuff = [this](const QString& uid, int type) { buffs.removed.append({uid, type}); };
        s.isInvisible = [this](const QString& uid) { return buffs.invisible.contains(uid); };
        s.placeholderAvatars = {
            QStringLiteral("https://web.example/skin/images/avatar_male_100x100.png"),
            QStringLiteral("https://web.example/skin/images/avatar_female_100x100.png"),
            QStringLiteral("https://lh3.googleusercontent.com/-XdUIqdMkCWA/AAAAAAAAAAI/AAAAAAAAAAA/"
                           "4252rscbv5M/photo.jpg")};
        s.sideApiTestHost = QStringLiteral("apitest.side.example");
        // Answers before returning, with an empty optional unless the test has set gifts.
        s.userGifts = [this](const QString& uid,
                             std::function<void(std::optional<QVariantList>)> done) {
            giftRequests.append(uid);
            done(gifts);
        };
        installUserServices(std::move(s));
    }

    zb::test::TempDataDir dataDir;
    zb::test::ManualClock clock{1000};
    FakeBuffs buffs;
    int likes = 0;
    bool translit = false;
    std::optional<QVariantList> gifts;
    QStringList giftRequests;
};

// Collects the change notices of one record.
struct ChangeLog {
    // The connection ends with the user, but the lambda keeps the address of this log, so the log
    // must not be copied, moved or destroyed while the user can still change.
    explicit ChangeLog(User& user)
    {
        QObject::connect(&user, &User::fieldChanged, &user,
                         [this](const QString& f, const QVariant& o, const QVariant& n) {
                             entries.append({f, o, n});
                         });
    }
    QStringList fields() const
    {
        QStringList out;
        for (const auto& e : entries)
            out.append(std::get<0>(e));
        return out;
    }
    QList<std::tuple<QString, QVariant, QVariant>> entries;
};

} // namespace lumo::test
