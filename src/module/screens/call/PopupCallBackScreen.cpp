/*
 * Offers to call a user back or to ignore them. setToUser() stores the user and loads a preview
 * picture, while callColor() works out from the user's current broadcast what the call button
 * means. callClicked() uses that same colour to choose between the two installed hooks, so look
 * and effect come from one rule. installActions() has to supply the hooks before a click can reach
 * them.
 */
#include "module/screens/call/PopupCallBackScreen.h"

#include "module/lang/Str.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/ShellServices.h"
#include "module/ui/SkinnableComponent.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "module/video/side/PreviewLoader.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

// Shared by all instances; a later installActions() replaces the whole set.
PopupCallBackScreen::Actions& actions()
{
    static PopupCallBackScreen::Actions a;
    return a;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

} // namespace

void PopupCallBackScreen::installActions(Actions a)
{
    actions() = std::move(a);
}

PopupCallBackScreen::PopupCallBackScreen(QQuickItem* parent)
    : PopUp(parent), m_toUser(User::make(QStringLiteral("n")))
{
    setNeedAuth(false);
    setScreenNameP(QStringLiteral("callBack"));
    setImplicitWidth(360);
    setImplicitHeight(420);
}

PopupCallBackScreen::~PopupCallBackScreen()
{
    // The look goes before the host its bindings read.
    delete m_look.data();
}

void PopupCallBackScreen::setToUser(UserPtr user)
{
    if (!user)
        return;
    m_toUser = std::move(user);
    // The old picture goes at once, so the new user is not shown with the previous face while
    // loading.
    m_picture = QImage();
    emit toUserChanged();
    emit pictureChanged();
    // Only the answer to the latest ask counts.
    const quint64 asked = ++m_asked;
    // The load may finish after the screen is gone, so the callback holds a guarded pointer.
    QPointer<PopupCallBackScreen> self(this);
    PreviewLoader::load(m_toUser->iid(), [self, asked](const QImage& picture) {
        // If user A is asked for as 1 and then B as 2, a late answer for A finds m_asked at 2 and
        // is dropped.
        if (!self || self->m_asked != asked)
            return;
        self->m_picture = picture;
        emit self->pictureChanged();
    });
}

// Orange means the user is broadcasting in a room owned by the signed-in user; anything else is
// green.
QString PopupCallBackScreen::callColor() const
{
    const QString me = ownId();
    // Without this, an empty own id could match a room whose owner id comes back empty.
    if (me.isEmpty() || !m_toUser)
        return QStringLiteral("green");
    const auto broadcast = PostersScreen::getBroadcast(m_toUser->iid(), true);
    const bool inOwnRoom =
        broadcast && RoomScreen::getOwnerUidFrommRoomId(broadcast->roomId()) == me;
    return inOwnRoom ? QStringLiteral("orange") : QStringLiteral("green");
}

void PopupCallBackScreen::callClicked()
{
    const UserPtr caller = m_toUser;
    // Worked out before hide(), together with the copy of the user, so closing the screen cannot
    // affect which hook runs or for whom.
    const bool endCompanion = callColor() == u"orange";
    hide();
    if (endCompanion)
        runHook(actions().finishCompanionBroadcast, caller->iid());
    else
        runHook(actions().callToUser, caller);
}

void PopupCallBackScreen::ignorClicked()
{
    const UserPtr caller = m_toUser;
    RoomsManager::addIgnor(caller->iid());
    QString text = Str::getBase(QStringLiteral("added_to_the_ignore"));
    // The translated text marks the name with {0}, while the message is given its user under the
    // key "user", so the mark is rewritten to %user%.
    text.replace(QStringLiteral("{0}"), QStringLiteral("%user%"));
    ChatInputState::addSystemMessage(text, {{QStringLiteral("user"), QVariant::fromValue(caller)}});
    hide();
}

QString PopupCallBackScreen::str(const QString& key) const
{
    return Str::getBase(key);
}

void PopupCallBackScreen::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    // Acts on getting a parent only; the look is kept when the screen is taken off and used again
    // next time.
    if (change == ItemParentHasChanged && data.item) {
        ensureLook();
        updateMobile();
    }
}

void PopupCallBackScreen::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    // The look does not follow the host by itself; it is sized here and once when made.
    if (m_look)
        m_look->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        updateMobile();
}

void PopupCallBackScreen::updateMobile()
{
    const bool m = shell::W() < 400 || shell::H() < 400;
    // Set before the early return, so the fullscreen flag is applied even when mobile has not
    // changed, as on a first showing in a large window.
    setFullscreen(m);
    if (m == m_mobile)
        return;
    m_mobile = m;
    emit mobileChanged();
}

void PopupCallBackScreen::ensureLook()
{
    if (m_look)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    // Nothing is stored without an engine, so the next parent change tries again.
    if (!engine)
        return;
    static QHash<QQmlEngine*, QPointer<QQmlComponent>> layouts;
    // The component belongs to the engine; once that is gone the pointer is null and the layout is
    // created again.
    QPointer<QQmlComponent>& layout = layouts[engine];
    if (!layout)
        layout = new QQmlComponent(
            engine, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/PopupCallBackScreenSkin.qml")),
            engine);
    m_look = SkinnableComponent::instantiateSkin(this, layout, engine);
    if (m_look)
        m_look->setSize(size());
}

} // namespace lumo
