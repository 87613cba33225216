#pragma once

#include "module/ui/PopUp.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <memory>

#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class CroppedVideo;
class User;
using UserPtr = std::shared_ptr<User>;
class SwipeMenueClaimChoose;

// What to report about a user: the video (when one was playing), the photo or the nickname.
// Every opening takes a new nickname card and, with a playing video, a new frame first.
class SwipeMenuClaim : public SwipeSkinContainer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool withVideo READ withVideo CONSTANT)
    Q_PROPERTY(bool hasPicture READ hasPicture CONSTANT)
public:
    static inline const QString VIDEO = QStringLiteral("video");
    static inline const QString PHOTO = QStringLiteral("photo");
    static inline const QString NICK = QStringLiteral("nick");

    explicit SwipeMenuClaim(QQuickItem* parent = nullptr);

    // The entry point of every report sheet; video is the user's view or null.
    static void showClaimMenu(const UserPtr& user, CroppedVideo* video);
    static SwipeMenueClaimChoose* showDetailChoose(const QString& kind, const UserPtr& user);
    // A view whose stream plays with a camera.
    static bool videoPlaying(const CroppedVideo* video);

    const UserPtr& user() const { return m_user; }
    bool withVideo() const { return m_withVideo; }
    bool hasPicture() const;

    Q_INVOKABLE void entryClicked(const QString& kind);
    Q_INVOKABLE static QString str(const QString& key);

protected:
    QUrl defaultSkinUrl() const override;

private:
    UserPtr m_user;
    bool m_withVideo = false;
};

// The reasons for one kind of report, five entries; a tap sends the claim and closes all.
class SwipeMenueClaimChoose : public SwipeSkinContainer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList entries READ entries NOTIFY currentStateChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentStateChanged)
public:
    explicit SwipeMenueClaimChoose(QQuickItem* parent = nullptr);

    // The reason codes of the five entries in a state.
    static QStringList codesFor(const QString& state);

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user) { m_user = std::move(user); }
    QStringList entries() const;
    QString title() const;

    // Entry 1 to 5.
    Q_INVOKABLE void entryClicked(int entry);

protected:
    QUrl defaultSkinUrl() const override;

private:
    UserPtr m_user;
};

// A reason button of the complaint popups: its code, and whether it sends an avatar or a
// text claim.
class FineButton : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fineType MEMBER m_fineType NOTIFY changed)
    Q_PROPERTY(bool isAvatar MEMBER m_isAvatar NOTIFY changed)
    Q_PROPERTY(bool isText MEMBER m_isText NOTIFY changed)
    Q_PROPERTY(QString styleName READ styleName CONSTANT)
public:
    explicit FineButton(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
    QString fineType() const { return m_fineType; }
    void setFineType(const QString& v) { m_fineType = v; }
    void setIsAvatar(bool v) { m_isAvatar = v; }
    void setIsText(bool v) { m_isText = v; }
    QString styleName() const { return QStringLiteral("buttonAlpha"); }

    Q_INVOKABLE void click();

signals:
    void changed();

private:
    QString m_fineType;
    bool m_isAvatar = false;
    bool m_isText = false;
};

// The complaint about the user in a call: five reasons for the video the caller just took.
class PopupComplaint : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAvatar MEMBER m_isAvatar NOTIFY isAvatarChanged)
public:
    static constexpr int WIDTH = 260;
    explicit PopupComplaint(QQuickItem* parent = nullptr);
    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user) { m_user = std::move(user); }
    bool isAvatar() const { return m_isAvatar; }

    Q_INVOKABLE static QString str(const QString& key);

signals:
    void isAvatarChanged();

protected:
    void skinReady() override;

private:
    UserPtr m_user;
    bool m_isAvatar = false;
    QQuickItem* m_content = nullptr;
};

// The complaint about a chat line: five text reasons for the excerpt the caller just took.
class PopupComplaintText : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int WIDTH = 260;
    explicit PopupComplaintText(QQuickItem* parent = nullptr);

    Q_INVOKABLE static QString str(const QString& key);

protected:
    void skinReady() override;

private:
    QQuickItem* m_content = nullptr;
};

} // namespace lumo
