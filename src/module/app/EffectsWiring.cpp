/*
 * Connects the effects code to the chat, the basic-data notices and the room tiles, through signal
 * connections and installed lambdas. A drawing comes in as a chat signal, is turned into whole
 * canvas units and plays over the tile of the user it is addressed to, while a chat line with a
 * replay link is raised. The link goes back into the same play routine with its replay flag set.
 * The main tile and its record are looked up when a callback runs, not when it is installed, so a
 * change of room needs no new wiring.
 */
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/screens/effects/EffectClips.h"
#include "module/screens/effects/LikeButton.h"
#include "module/screens/effects/MagicDrawBox.h"
#include "module/screens/effects/MagicDrawLayer.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/screens/effects/MagicDrawStage.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "module/video/stream/CroppedVideo.h"

#include <cmath>

namespace lumo {

namespace {

// Drawings arrive as numbers on the 320 canvas; the canvas replays whole units.
QList<int> canvasPoints(const QList<double>& points)
{
    QList<int> out;
    out.reserve(points.size());
    // One entry goes out for each one in, so the count that later sets the price includes the
    // stroke separators. Other values are cut toward zero: 12.9 becomes 12 and -0.5 becomes 0.
    for (double v : points)
        out.append(v >= ChatSO::STROKE_START ? MagicDrawLayer::SEPARATOR : int(std::trunc(v)));
    return out;
}

// Walks the item tree depth first and does not look below a stage once it finds one. A null root
// is accepted, so the caller can pass a room screen that does not exist.
void clearDrawings(QQuickItem* item)
{
    if (!item)
        return;
    if (auto* stage = qobject_cast<MagicDrawStage*>(item)) {
        stage->clear();
        return;
    }
    for (QQuickItem* child : item->childItems())
        clearDrawings(child);
}

// Declared ahead because the two functions call each other: playing raises the line, and the
// line's link plays.
void playDrawing(const QString& to, const QList<int>& points, const QString& from, int bonus,
                 bool replay);

// The room's line about a drawing, by who reads it, with a link that plays it again.
void drawingLine(const QString& to, const QList<int>& points, const QString& from, int bonus)
{
    // The captures are copies, since the callback and the link stored in the line can run after
    // the arguments of this call are gone.
    UserLoader::load(from, [to, points, from, bonus](const UserPtr& sender) {
        if (!sender)
            return;
        const UserPtr& me = My::info();
        const QString myId = me ? me->iid() : QString();
        // The plain key is the onlooker's text. The sender is tested before the owner, so somebody
        // drawing on his own tile reads the sender's line.
        QString key = QStringLiteral("magic_draw_system_msg");
        int exp = 0;
        QString named = from;
        if (myId == from) {
            key += QStringLiteral("_for_sender");
            // With a price of 10, a multiplier of 2 and a bonus of 5, a drawing for somebody else
            // gives 20 and one for oneself gives 25.
            exp = MagicDrawLayer::getPrice(points.size()) * Settings::expMultiplier.get() +
                  (from == to ? bonus : 0);
            named = to;
        } else if (myId == to) {
            key += QStringLiteral("_for_owner");
            exp = bonus;
        }
        SystemLine line;
        line.text = FMSResponse::text(key).replace(QStringLiteral("%exp%"), QString::number(exp));
        line.senderId = from;
        line.values.insert(QStringLiteral("user"), lineValue::nameLink(named));
        line.values.insert(QStringLiteral("replay"),
                           lineValue::link(FMSResponse::text(QStringLiteral("replay"))));
        // The true flag keeps a replay from raising another line with another link.
        line.linkActions.insert(QStringLiteral("replay"), [to, points, from, bonus] {
            playDrawing(to, points, from, bonus, true);
        });
        emit ChatSO::notifier()->systemLine(line);
    });
}

void playDrawing(const QString& to, const QList<int>& points, const QString& from, int bonus,
                 bool replay)
{
    // Without a tile for that user neither the line nor the drawing appears, and an old replay
    // link does nothing.
    RoomBroadcast* tile = RoomScreen::getRoomBroadcastByUid(to);
    if (!tile)
        return;
    if (!replay)
        drawingLine(to, points, from, bonus);
    MagicDrawStage::of(tile)->play(points, replay);
}

} // namespace

// The server's effect prices reach the effects store's list; the clips, hearts and drawings
// play over the room's tiles.
void wireEffects(QObject* owner)
{
    // The owner is the context object, so Qt drops the connection when it is destroyed.
    QObject::connect(
        MySO::notifier(), &BasicDataNotifier::effectsCostArrived, owner,
        guarded([](const QVariantMap& costs) { ActionEffects::setEffectsCost(costs); }));
    RoomBroadcast::setClipFactory(
        [](const QString& clip) -> QQuickItem* { return ActionEffects::byName(clip); });
    // The like button likes the room's main tile and flies the own heart over the room screen.
    LikeButton::installServices(
        {[]() -> UserPtr {
             // A null user stands for both cases: no main tile, or a tile without a record yet.
             const RoomBroadcast* tile = RoomScreen::getFullScreenBroadcast();
             return tile && tile->record() ? tile->record()->user() : nullptr;
         },
         [](const QImage& heart) {
             if (RoomBroadcast* tile = RoomScreen::getFullScreenBroadcast())
                 tile->addHeart(heart, RoomScreen::instance());
         }});
    // The drawing box draws for the main tile's broadcaster, over its video.
    MagicDrawBox::installServices(
        {&RoomScreen::roomId,
         []() -> UserPtr {
             const RoomBroadcast* tile = RoomScreen::getFullScreenBroadcast();
             return tile && tile->record() ? tile->record()->user() : nullptr;
         },
         [](QImage& into) -> std::optional<QSizeF> {
             // The view, its video and a non-null frame are checked in that order, so drawPreview
             // runs just when there is a picture to draw; otherwise the box gets no size.
             const RoomBroadcast* tile = RoomScreen::getFullScreenBroadcast();
             const CroppedVideo* view = tile ? tile->cropVid() : nullptr;
             if (!view || !view->video() || view->video()->image().isNull())
                 return std::nullopt;
             return view->drawPreview(into).size();
         }});
    QObject::connect(
        ChatSO::notifier(), &ChatNotifier::magicDrawArrived, owner,
        guarded([](const QString& to, const QList<double>& points, const QString& from, int bonus) {
            playDrawing(to, canvasPoints(points), from, bonus, false);
        }));
    // A room left or changed takes its drawings with it.
    QObject::connect(RoomScreen::notifier(), &RoomScreenNotifier::roomIdChanged, owner,
                     guarded([] { clearDrawings(RoomScreen::instance()); }));
}

} // namespace lumo
