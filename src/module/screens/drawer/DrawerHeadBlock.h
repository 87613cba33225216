#pragma once

#include "module/ui/SkinnableComponent.h"

#include <functional>

#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class IPopUp;

// The head of the drawer: the sign-in invitation ("needLogin"), a placeholder of the card's
// size while the signed-in user's profile is on its way ("waitInfo"), or the user's own card
// ("profile") with level, coins, energy and the payout link. The settings button is always
// there. Every tap leaves the drawer and opens its overlay at once.
class DrawerHeadBlock : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString energy READ energy NOTIFY energyChanged)
    Q_PROPERTY(QString coins READ coins NOTIFY profileChanged)
    Q_PROPERTY(int level READ level NOTIFY profileChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY profileChanged)
    // The avatar's stand-in: the first letter of the name.
    Q_PROPERTY(QString initial READ initial NOTIFY profileChanged)
    Q_PROPERTY(QString loginText READ loginText NOTIFY textsChanged)
    Q_PROPERTY(QString loginButtonText READ loginButtonText NOTIFY textsChanged)
    Q_PROPERTY(QString levelText READ levelText NOTIFY profileChanged)
    Q_PROPERTY(QString payoutText READ payoutText NOTIFY textsChanged)
    QML_ELEMENT
public:
    static inline const QString NEED_LOGIN = QStringLiteral("needLogin");
    static inline const QString WAIT_INFO = QStringLiteral("waitInfo");
    static inline const QString PROFILE = QStringLiteral("profile");

    explicit DrawerHeadBlock(QQuickItem* parent = nullptr);
    ~DrawerHeadBlock() override;

    // The state for a sign-in state and the signed-in user's record.
    static QString stateFor(bool signedIn, bool hasProfile);
    // Every head block looks at the sign-in state again (the session tells it changed).
    static void signInChanged();
    // The payout menu lives above this layer: the start-up installs what makes it; without
    // it the payout link only leaves the drawer.
    static void setPayoutMenu(std::function<IPopUp*()> make);

    QString energy() const { return m_energy; }
    QString coins() const;
    int level() const;
    QString userName() const;
    QString initial() const;
    QString loginText() const;
    QString loginButtonText() const;
    QString levelText() const;
    QString payoutText() const;

    Q_INVOKABLE void settingsClick();
    Q_INVOKABLE void loginClick();
    Q_INVOKABLE void coinsClick();
    Q_INVOKABLE void energyClick();
    Q_INVOKABLE void payoutClick();
    Q_INVOKABLE void profileClick();

signals:
    void energyChanged();
    void profileChanged();
    void textsChanged();
    // A tap that leaves the drawer (the drawer drops its pending row action).
    void leaving();

protected:
    QUrl defaultSkinUrl() const override;

private:
    void refreshState();
    void followUser();
    void refreshEnergy();

    QString m_energy;
    QMetaObject::Connection m_userLevel;
    QMetaObject::Connection m_userName;
};

} // namespace lumo
