/*
 * Offers the sign-in providers to the skin and turns a tap on one into a "logIn" event for the
 * overlay host. The provider table feeds both the list on screen and the check in providerClicked.
 * A valid tap stores the greeting key, sends the event and closes the popup, in that order. Texts
 * are looked up through Str by key.
 */
#include "module/screens/settings/SwipeLogIn.h"

#include "module/core/TipsKeys.h"
#include "module/lang/Str.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

namespace lumo {

SwipeLogIn::SwipeLogIn(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    // Built once, before the text is first laid out.
    m_agreement = agreementText();
}

QUrl SwipeLogIn::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeLogInSkin.qml"));
}

// These codes are also what providerClicked accepts, so a new provider needs its entry here and
// nothing more in this class. labelKey is a key, not the shown text.
const QList<SwipeLogIn::Provider>& SwipeLogIn::providers()
{
    static const QList<Provider> list{
        {QStringLiteral("gg"), QStringLiteral("login_with_google"), QStringLiteral("G")},
        {QStringLiteral("fb"), QStringLiteral("login_with_facebook"), QStringLiteral("f")},
        {QStringLiteral("vk"), QStringLiteral("login_with_vk"), QStringLiteral("VK")},
        {QStringLiteral("phone"), QStringLiteral("login_with_phone"), QStringLiteral("\ue80c")},
        {QStringLiteral("email"), QStringLiteral("login_with_email"), QStringLiteral("@")},
    };
    return list;
}

// Labels are looked up at the time of the call, but the property is CONSTANT, so a QML binding
// does not follow a later change of language.
QVariantList SwipeLogIn::providerList() const
{
    QVariantList out;
    for (const Provider& p : providers())
        out << QVariantMap{{QStringLiteral("social"), p.social},
                           {QStringLiteral("label"), Str::getBase(p.labelKey)},
                           {QStringLiteral("icon"), p.icon}};
    return out;
}

QString SwipeLogIn::helloKeyFor(bool temporaryAccount)
{
    return temporaryAccount ? HELLO_GUEST_KEY : HELLO_KEY;
}

QString SwipeLogIn::agreementText()
{
    // The bundle's own markup: the two link texts may carry the links to the documents.
    return QStringLiteral("<style>a { color: #3689DE; text-decoration: none; }</style>") +
           Str::getBase(QStringLiteral("review_login_text"),
                        Str::getBase(QStringLiteral("user_agreement_link_doc")),
                        Str::getBase(QStringLiteral("user_therms_link_doc")));
}

QString SwipeLogIn::label(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeLogIn::providerClicked(const QString& social)
{
    bool known = false;
    for (const Provider& p : providers())
        known = known || p.social == social;
    // An unknown code stops here, before the greeting key is touched or an event goes out.
    if (!known)
        return;
    // Stored before the event, so whatever the event sets off already finds the right greeting. A
    // temporary account gets HELLO_GUEST_KEY.
    TipsKeys::helloMsgKey() = helloKeyFor(My::temporaryAccount());
    OverlayHost::current().dispatchAuthEvent(QStringLiteral("logIn"), social);
    PopUper::close();
}

void SwipeLogIn::linkActivated(const QString& link)
{
    UrlOpener::open(link);
}

} // namespace lumo
