#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <QObject>
#include <QStringList>

namespace lumo {

// What the settings rows ask of features above the screens; the app wires each signal.
class SettingsActions : public QObject {
    Q_OBJECT
signals:
    void claimsCleanDue();   // UserModeration::cleanClaims, the log-out's first step
    void fullscreenWanted(); // the launcher bridge's fullscreen
    void rulesWanted();      // Tipser::clickOnRule
    void dailyBonusWanted(); // SwipeDailyBonusDescr
    void supportWanted();    // PopUpSupportSelect
    void languageChosen(const QString& locale); // Lumo::setLangModule
};

// The app's settings sheet: account and app rows, in the state "logined" for a registered
// session and "guest" otherwise. A new one is built for each opening.
class SwipeMenuSettings : public SwipeSkinContainer {
    Q_OBJECT
    QML_ELEMENT
public:
    static inline const QString LOGINED = QStringLiteral("logined");
    static inline const QString GUEST = QStringLiteral("guest");

    explicit SwipeMenuSettings(QQuickItem* parent = nullptr);

    static SettingsActions* actions();

    // The rows in their order on screen.
    static const QStringList& rows();
    static bool rowShown(const QString& row, const QString& state);
    // A session from a guest sign-in still counts as a guest: it has nothing to log out of.
    static QString stateFor(bool signedIn, bool temporaryAccount);

    Q_INVOKABLE bool shows(const QString& row) const { return rowShown(row, currentState()); }
    Q_INVOKABLE QString label(const QString& key) const;
    Q_INVOKABLE void rowClicked(const QString& row);

protected:
    QUrl defaultSkinUrl() const override;

private:
    void logOut();
    void logIn();
};

} // namespace lumo
