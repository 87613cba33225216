/*
 * Chooses which of three states the drawer's head shows and supplies the texts for it from My, the
 * user's record and the string store. A change of the user's record moves the level and name
 * connections to the new record and picks the state again, while signInChanged makes the living
 * blocks repeat that choice when the session changes. The click handlers emit leaving before they
 * open anything, so that whoever listens can drop a waiting action first.
 */
#include "module/screens/drawer/DrawerHeadBlock.h"

#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/session/FMSResponse.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

#include <QList>

namespace lumo {

namespace {
// Raw pointers, kept valid by the constructor adding each block and the destructor removing it;
// signInChanged relies on that.
QList<DrawerHeadBlock*>& blocks()
{
    static QList<DrawerHeadBlock*> live;
    return live;
}

// A record alone is not enough: with an empty id or the id "n" the block stays in its waiting
// state.
bool hasProfile()
{
    const UserPtr& me = My::info();
    return me && !me->iid().isEmpty() && me->iid() != QLatin1String("n");
}

void leaveDrawer()
{
    OverlayHost::current().slideDrawer();
}
} // namespace

DrawerHeadBlock::DrawerHeadBlock(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(NEED_LOGIN);
    declareState(WAIT_INFO);
    declareState(PROFILE);
    setCurrentState(NEED_LOGIN);
    blocks().append(this);

    MyNotifier* my = My::notifier();
    connect(my, &MyNotifier::infoChanged, this, [this] {
        followUser();
        refreshState();
    });
    connect(my, &MyNotifier::energyChanged, this, &DrawerHeadBlock::refreshEnergy);
    connect(my, &MyNotifier::coinsChanged, this, &DrawerHeadBlock::profileChanged);
    // levelText is translated too but notifies through profileChanged, so a language change has to
    // emit both signals.
    connect(&StringStore::instance(), &StringStore::changed, this, [this] {
        emit textsChanged();
        emit profileChanged();
    });
    // Picks up a record that was there before this block was built, for which no infoChanged will
    // come.
    followUser();
    refreshState();
}

DrawerHeadBlock::~DrawerHeadBlock()
{
    blocks().removeAll(this);
}

QUrl DrawerHeadBlock::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/DrawerHeadBlockSkin.qml"));
}

// The sign-in state is tested first, so a record still held for a signed-out user does not bring
// up the card.
QString DrawerHeadBlock::stateFor(bool signedIn, bool profile)
{
    if (!signedIn)
        return NEED_LOGIN;
    return profile ? PROFILE : WAIT_INFO;
}

void DrawerHeadBlock::signInChanged()
{
    for (DrawerHeadBlock* block : blocks())
        block->refreshState();
}

void DrawerHeadBlock::refreshState()
{
    setCurrentState(stateFor(OverlayHost::current().loggedIn(), hasProfile()));
}

// The level and name live on the user's record, which a new sign-in replaces.
void DrawerHeadBlock::followUser()
{
    // Without this an earlier record that is still alive would go on updating the block, and
    // repeated calls would stack connections. Disconnecting an empty connection does nothing.
    disconnect(m_userLevel);
    disconnect(m_userName);
    if (const UserPtr& me = My::info()) {
        m_userLevel = connect(me.get(), &User::lvlChanged, this, [this] {
            // The energy maximum depends on the level, so the text must be renewed along with it.
            refreshEnergy();
            emit profileChanged();
        });
        m_userName = connect(me.get(), &User::nameChanged, this, &DrawerHeadBlock::profileChanged);
    }
    refreshEnergy();
    emit profileChanged();
}

// Energy left: the level's maximum minus the energy spent, recomputed whenever either moves.
void DrawerHeadBlock::refreshEnergy()
{
    const UserPtr& me = My::info();
    // With a maximum of 100 and 30 spent, 70 is formatted; without a user the text is empty.
    const QString text =
        me ? FMSResponse::formatNumber(User::getMaxEnergy(me->lvl()) - My::energy()) : QString();
    setAndNotify(m_energy, text, &DrawerHeadBlock::energyChanged);
}

QString DrawerHeadBlock::coins() const
{
    return FMSResponse::formatNumber(My::coins());
}

int DrawerHeadBlock::level() const
{
    const UserPtr& me = My::info();
    return me ? me->lvl() : 0;
}

QString DrawerHeadBlock::userName() const
{
    const UserPtr& me = My::info();
    return me ? me->name() : QString();
}

QString DrawerHeadBlock::initial() const
{
    const QString name = userName().trimmed();
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units, and cutting
    // after one would leave half a character. " anna" gives "A".
    return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QString DrawerHeadBlock::loginText() const
{
    return Str::getBase(QStringLiteral("drawer_login_label"));
}

QString DrawerHeadBlock::loginButtonText() const
{
    return Str::getBase(QStringLiteral("drawer_sign_in"));
}

QString DrawerHeadBlock::levelText() const
{
    return Str::getBase(QStringLiteral("drawer_level"), level());
}

QString DrawerHeadBlock::payoutText() const
{
    return Str::getBase(QStringLiteral("drawer_payout"));
}

void DrawerHeadBlock::settingsClick()
{
    emit leaving();
    leaveDrawer();
    PopUper::show(new SwipeMenuSettings);
}

void DrawerHeadBlock::loginClick()
{
    emit leaving();
    leaveDrawer();
    OverlayHost::current().showLogin();
}

void DrawerHeadBlock::coinsClick()
{
    emit leaving();
    leaveDrawer();
    PopUper::showCoinsShop(QStringLiteral("click-coins"));
}

void DrawerHeadBlock::energyClick()
{
    emit leaving();
    leaveDrawer();
    PopUper::show(new PopUpEnergyInfo);
}

// show() itself slides the open drawer shut.
namespace {
std::function<IPopUp*()>& payoutMenu()
{
    static std::function<IPopUp*()> make;
    return make;
}
} // namespace

void DrawerHeadBlock::setPayoutMenu(std::function<IPopUp*()> make)
{
    payoutMenu() = std::move(make);
}

void DrawerHeadBlock::payoutClick()
{
    emit leaving();
    // No result from the hook and a null menu end the same way: nothing is shown.
    if (IPopUp* menu = runHook(payoutMenu()).value_or(nullptr))
        PopUper::show(menu);
}

void DrawerHeadBlock::profileClick()
{
    emit leaving();
    leaveDrawer();
    // Checked before My::info() is dereferenced, as the record may be null while the profile is
    // still on its way.
    if (hasProfile())
        PopUper::showUserMenu(My::info()->iid());
}

} // namespace lumo
