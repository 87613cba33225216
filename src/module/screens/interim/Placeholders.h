#pragma once

#include "module/game/Cards.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <memory>

#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// Dialogs and sheets whose own subsystems are not built yet: each is a named, empty overlay with
// its screen name, so the frame can open, stack and close it. Their owners replace them.
class InterimDialog : public PopUp {
    Q_OBJECT
    Q_PROPERTY(QString placeholderName READ placeholderName CONSTANT)
public:
    InterimDialog(const QString& screenName, QQuickItem* parent = nullptr);
    QString placeholderName() const { return m_name; }
    // The cross: the dialog closes when it is the one shown.
    Q_INVOKABLE void closeClicked();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();
    QString m_name;
    QQuickItem* m_look = nullptr;
    bool m_lookTried = false;
};

class InterimSheet : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString placeholderName READ placeholderName CONSTANT)
public:
    InterimSheet(const QString& screenName, QQuickItem* parent = nullptr);
    QString placeholderName() const { return m_name; }

public slots:
    // The cross: the sheet slides out.
    void closeClicked();

protected:
    void skinReady() override;

private:
    QString m_name;
};

// The user search over the users it is handed.
class PopUpFindUser : public InterimDialog {
    Q_OBJECT
public:
    explicit PopUpFindUser(QQuickItem* parent = nullptr)
        : InterimDialog(QStringLiteral("findUser"), parent)
    {
    }
    void setUsersOb(QList<UserPtr> users) { m_users = std::move(users); }
    const QList<UserPtr>& usersOb() const { return m_users; }

private:
    QList<UserPtr> m_users;
};

class PopupShortProfile : public InterimDialog {
    Q_OBJECT
public:
    explicit PopupShortProfile(QQuickItem* parent = nullptr)
        : InterimDialog(QStringLiteral("shortProfile"), parent)
    {
    }
    void setUser(UserPtr user) { m_user = std::move(user); }
    const UserPtr& user() const { return m_user; }

private:
    UserPtr m_user;
};

// Sharing a user's broadcast with a title and a description.
class SwipeShare : public InterimSheet {
    Q_OBJECT
public:
    explicit SwipeShare(QQuickItem* parent = nullptr)
        : InterimSheet(QStringLiteral("share"), parent)
    {
    }
    UserPtr user;
    QString titleText;
    QString descrText;
};
} // namespace lumo
