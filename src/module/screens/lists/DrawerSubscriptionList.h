#pragma once

#include "module/screens/lists/DrawerUserBlock.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The drawer's block of followed users who are online, broadcasters first.
class DrawerSubscriptionList : public DrawerUserBlock {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DrawerSubscriptionList(QQuickItem* parent = nullptr);
    ~DrawerSubscriptionList() override;
    // The block the drawer shows; null without a drawer.
    static DrawerSubscriptionList* instance();

    // Loads the followed users who are online and draws them into the drawer's block. An
    // answer older than the newest load is dropped.
    static void updateOnlineFriendsList();
    // Every row re-evaluates its state.
    Q_INVOKABLE void validating();

    // The followed users to show of those whose profiles arrived: broadcasters first, each part
    // by experience, those under the invisibility card left out, at most five.
    static QList<UserPtr> arrange(QList<UserPtr> users);

    QString title() const override;
    QString emptyText() const override;
    // The number of followed users: written on the way into "normal", and still shown when
    // nobody of them is online.
    bool specialShown() const override { return true; }
    void headerTap() override;

    static void reset();

protected:
    void rowDrawn(DrawerItemSubscription* row) override;
};

// The drawer's block of the other people in the current room.
class DrawerViewersList : public DrawerUserBlock {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int viewersNum = 5;
    explicit DrawerViewersList(QQuickItem* parent = nullptr);
    ~DrawerViewersList() override;
    static DrawerViewersList* instance();

    // Loads the other people of the current room and draws them; with `updateVsGray`,
    // placeholders first. An answer older than the newest load is dropped.
    static void usersInRoom(bool updateVsGray = true);

    // The entry without the signed-in user and the room's owner, each taken out only where it
    // is found.
    static QStringList othersInRoom(QStringList entry, const QString& me, const QString& owner);
    // The users to draw of those whose profiles arrived: in a private room only its companions
    // other than the signed-in user, in their order in the room id; then by experience.
    static QList<UserPtr> arrange(const QStringList& loaded, const QHash<QString, UserPtr>& users,
                                  const QString& roomId, const QString& me);

    QString title() const override;
    QString emptyText() const override;
    bool specialShown() const override { return currentState() == NORMAL; }
    void headerTap() override;

    static void reset();
};

} // namespace lumo
