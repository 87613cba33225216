/*
 * Counts one buff down and announces its end. Entering a window registers step() with the frame
 * ticker and leaving it unregisters; each step works out the time left from the server time, so
 * nothing drifts while the LED is off screen. When the time is up, counting stops and ranOut is
 * emitted, leaving removal to the receiver.
 */
#include "module/screens/cards/BuffLed.h"

#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/TimeUtils.h"
#include "module/screens/cards/CardDetails.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/utils/FunctionUtils.h"

#include <cmath>

#include <QCursor>

namespace lumo {

namespace {

const QUrl kSkin(QStringLiteral("qrc:/Lumo/Screens/skins/BuffLedSkin.qml"));

// The mirror goes only when no other mirror buff of mine still stands.
void unmirrorUnlessMirrored()
{
    // Read when the delayed call runs, not when it is queued, so a mirror buff gained in between
    // keeps the mirror.
    const UserPtr& me = My::info();
    if (!Buffs::isBuff(me ? me->iid() : QString(), Cards::MIRROR_LAND))
        Buffs::UnmirrorApp();
}

} // namespace

BuffLed::BuffLed(int cardType, double startTime, const QString& userId, QQuickItem* parent)
    : SkinnableComponent(parent), m_card(cardType), m_start(startTime), m_userId(userId),
      m_global(Buffs::isGlobalBuff(cardType))
{
    setImplicitWidth(60);
    setImplicitHeight(70);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    // The first text is there before the first frame.
    if (const CardModel* card = Cards::find(m_card)) {
        const double left = timeLeft(card->duration, m_start, Server::time(), m_global);
        if (left > 0)
            m_timeText = TimeUtils::getDurationStr(left);
    }
}

BuffLed::~BuffLed()
{
    stopCounting();
}

QString BuffLed::pictureUrl() const
{
    return BitmapLoaderManager::getCardURL(m_card);
}

void BuffLed::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &BuffLed::hoveredChanged);
}

double BuffLed::timeLeft(double duration, double start, double now, bool global)
{
    if (global) {
        // Without a duration the start itself serves as the end moment. With start 100000 and now
        // 130000, a duration of 60000 leaves 30000, while none gives -30000, which is over.
        const bool lasts = !std::isnan(duration) && duration != 0;
        return start - now + (lasts ? duration : 0);
    }
    // A NaN duration gives NaN, which fails the callers' "> 0" test and so counts as run out.
    return duration - now + start;
}

void BuffLed::step()
{
    if (m_card == 0)
        return;
    const CardModel* card = Cards::find(m_card);
    const double duration = card ? card->duration : CardModel::none;
    const double left = timeLeft(duration, m_start, Server::time(), m_global);
    if (left > 0) {
        const QString text = TimeUtils::getDurationStr(left);
        // Steps come far more often than the text changes, so bindings are woken only for a new
        // text.
        if (text != m_timeText) {
            m_timeText = text;
            emit timeTextChanged();
        }
        return;
    }
    // Stopped before the signal, so that ranOut is not emitted again on the next frame.
    stopCounting();
    // The queued function is free-standing and holds no pointer to this LED, which may be deleted
    // by then.
    if (card && card->getAction(Cards::MIRROR_LAND))
        FunctionUtils::callLater(&unmirrorUnlessMirrored, 100);
    emit ranOut(this);
}

void BuffLed::clicked()
{
    OverlayHost& host = OverlayHost::current();
    if (host.drawerSlided())
        host.slideDrawer();
    if (m_card == Cards::VIP) {
        PopUper::showVipShop(QStringLiteral("click-vip-buff"));
        return;
    }
    CardDetails::open(m_card, m_userId);
}

QUrl BuffLed::defaultSkinUrl() const
{
    return kSkin;
}

void BuffLed::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (data.window)
            startCounting();
        else
            stopCounting();
    }
}

void BuffLed::startCounting()
{
    // A handle of 0 means not registered; the test prevents a second handler whose handle would
    // overwrite the first.
    if (m_tick == 0)
        m_tick = FrameTicker::instance().add(this, [this] { step(); });
}

void BuffLed::stopCounting()
{
    if (m_tick != 0)
        FrameTicker::instance().remove(m_tick);
    m_tick = 0;
}

} // namespace lumo
