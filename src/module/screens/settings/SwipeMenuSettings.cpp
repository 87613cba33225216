/*
 * Decides which settings rows a session sees and starts what a tapped row stands for. The state is
 * worked out once, in the constructor, and rowShown derives the visible rows from it; rowClicked
 * applies the same rule before acting. Rows then open another sheet through PopUper, go to
 * OverlayHost to sign in or out, or emit a signal on the one SettingsActions object.
 */
#include "module/screens/settings/SwipeMenuSettings.h"

#include "module/lang/Str.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/settings/SwipeChangeLanguage.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

namespace lumo {

SwipeMenuSettings::SwipeMenuSettings(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    declareState(LOGINED);
    declareState(GUEST);
    setCurrentState(stateFor(OverlayHost::current().loggedIn(), My::temporaryAccount()));
}

QUrl SwipeMenuSettings::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeMenuSettingsSkin.qml"));
}

// Created on first use and never deleted, so connections made to it once keep working while sheets
// come and go. SwipeChangeLanguage emits through the same object.
SettingsActions* SwipeMenuSettings::actions()
{
    static SettingsActions* face = new SettingsActions;
    return face;
}

const QStringList& SwipeMenuSettings::rows()
{
    static const QStringList names{
        QStringLiteral("profile"),    QStringLiteral("notifications"), QStringLiteral("language"),
        QStringLiteral("fullScreen"), QStringLiteral("logOut"),        QStringLiteral("logIn"),
        QStringLiteral("rules"),      QStringLiteral("dailyBonus"),    QStringLiteral("support")};
    return names;
}

// An unknown name is hidden, and a state other than LOGINED counts as guest. For a guest, "logOut"
// is hidden and "logIn" shown; "language" is shown in both states.
bool SwipeMenuSettings::rowShown(const QString& row, const QString& state)
{
    if (!rows().contains(row))
        return false;
    const bool logined = state == LOGINED;
    if (row == u"profile" || row == u"notifications" || row == u"logOut")
        return logined;
    if (row == u"logIn")
        return !logined;
    return true;
}

// Signed in with a full account gives LOGINED. Signed in with a temporary one, or not signed in,
// gives GUEST.
QString SwipeMenuSettings::stateFor(bool signedIn, bool temporaryAccount)
{
    return signedIn && !temporaryAccount ? LOGINED : GUEST;
}

QString SwipeMenuSettings::label(const QString& key) const
{
    return Str::getBase(key);
}

// A new row needs its name in rows() and a branch here. With the name alone it would be shown, but
// a tap would do nothing.
void SwipeMenuSettings::rowClicked(const QString& row)
{
    if (!shows(row))
        return;
    if (row == u"profile") {
        auto* profile = new PopupShortProfile;
        profile->setUser(My::info());
        PopUper::show(profile);
    } else if (row == u"notifications") {
        PopUper::show(new SwipeMenuNotification);
    } else if (row == u"language") {
        PopUper::show(new SwipeChangeLanguage);
    } else if (row == u"fullScreen") {
        emit actions()->fullscreenWanted();
    } else if (row == u"logOut") {
        logOut();
    } else if (row == u"logIn") {
        logIn();
    } else if (row == u"rules") {
        emit actions()->rulesWanted();
    } else if (row == u"dailyBonus") {
        emit actions()->dailyBonusWanted();
    } else if (row == u"support") {
        emit actions()->supportWanted();
    }
}

// The claims signal goes first, so directly connected handlers run before the session is ended.
void SwipeMenuSettings::logOut()
{
    // No step is checked: the local sign-out runs whether or not the server is reachable.
    emit actions()->claimsCleanDue();
    OverlayHost::current().logOut();
    OverlayHost::current().dispatchAuthEvent(QStringLiteral("logOut"), {});
    PopUper::close();
}

void SwipeMenuSettings::logIn()
{
    OverlayHost::current().showLogin();
    // Off the stack once slid out, so backing out of the sign-in sheet skips this menu.
    setShowed(false);
}

} // namespace lumo
