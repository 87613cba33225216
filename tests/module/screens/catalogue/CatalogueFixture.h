/*
 * Builds users and server-style start records for the catalogue tests and reads back the ids that
 * PostersScreen lists. A test normally pools a user under an id first, then hands start() for the
 * same id to broadcastStart.
 */
#pragma once

#include "NavFixture.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/users/Online.h"
#include "module/users/UserLoader.h"

// Users pooled by id with what the rating and the filters read, and the server's records.
class CatalogueFixture : public NavFixture {
protected:
    // The number is zero-padded to 31 digits, so ids sort in numeric order: id(7) is "c", thirty
    // zeros and 7.
    static QString id(int n) { return QStringLiteral("c%1").arg(n, 31, 10, QLatin1Char('0')); }
    static UserPtr pooled(const QString& uid, bool male = false, int age = 25,
                          const QString& photo = QStringLiteral("p_400_300.jpg"))
    {
        UserPtr u = User::make(uid);
        u->setSex(male);
        u->setAge(age);
        u->setPhoto(photo);
        PoolUsers::addUser(u);
        return u;
    }
    // The room defaults to the user's own, and the state travels under the key noFace whatever its
    // value; leaving it out means a live picture.
    static QVariantMap start(const QString& uid, const QString& room = {},
                             const QVariant& metadata = {}, const QString& state = {})
    {
        QVariantMap r{{QStringLiteral("uid"), uid},
                      {QStringLiteral("roomId"), room.isEmpty() ? uid : room},
                      {QStringLiteral("likes"), 3}};
        if (!state.isEmpty())
            r.insert(QStringLiteral("noFace"), state);
        if (metadata.isValid())
            r.insert(QStringLiteral("metadata"), metadata);
        return r;
    }
    // A fill with nobody live, so that starts may list posters and re-sorts run.
    static void emptyFill() { PostersScreen::setCams(QVariantList{}); }
    static QStringList listedIds()
    {
        QStringList out;
        for (const BroadcastPtr& b : PostersScreen::posters())
            out << (b->user() ? b->user()->iid() : QString());
        return out;
    }
};
