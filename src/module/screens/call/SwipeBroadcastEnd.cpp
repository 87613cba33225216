/*
 * Keeps the figures of the own broadcast in one process-wide record and shows them on a summary
 * sheet once a reward names a card. The static setters change the record and then emit through a
 * shared notifier; a living sheet relays that as countersChanged, on which its properties are read
 * again. The start must be stamped before broadcastReward() for the minutes to mean anything,
 * since that call adds only the end. The sheet's inner content is built from QML when its skin is
 * ready.
 */
#include "module/screens/call/SwipeBroadcastEnd.h"

#include "module/core/ModuleState.h"
#include "module/game/Cards.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/interim/Placeholders.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

struct Counters {
    int likes = 0;
    QSet<QString> viewers;
    int shares = 0;
    int card = 0;
    qint64 start = 0;
    qint64 end = 0;
};
// Created on first use and shared by all sheets, so a new sheet shows what was counted before it
// existed.
Counters& st()
{
    static Counters c;
    return c;
}
void changed()
{
    emit BroadcastSummary::notifier()->changed();
}

const QUrl kContent(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeBroadcastEndSkin.qml"));

} // namespace

// Made on first call and not deleted here, so sheets can connect to it whenever they are created.
BroadcastSummary* BroadcastSummary::notifier()
{
    static BroadcastSummary* face = new BroadcastSummary;
    return face;
}

SwipeBroadcastEnd::SwipeBroadcastEnd(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("broadcastEnd"));
    connect(BroadcastSummary::notifier(), &BroadcastSummary::changed, this,
            &SwipeBroadcastEnd::countersChanged);
}

SwipeBroadcastEnd::~SwipeBroadcastEnd()
{
    // The content goes before the host its bindings read.
    delete content();
}

int SwipeBroadcastEnd::likesCount()
{
    return st().likes;
}
void SwipeBroadcastEnd::addLike()
{
    ++st().likes;
    changed();
}
const QSet<QString>& SwipeBroadcastEnd::viewers()
{
    return st().viewers;
}
int SwipeBroadcastEnd::sharesCount()
{
    return st().shares;
}
void SwipeBroadcastEnd::addShare()
{
    ++st().shares;
    changed();
}
int SwipeBroadcastEnd::cardType()
{
    return st().card;
}
qint64 SwipeBroadcastEnd::startTime()
{
    return st().start;
}
void SwipeBroadcastEnd::setStartTime(qint64 ms)
{
    st().start = ms;
    changed();
}
qint64 SwipeBroadcastEnd::endTime()
{
    return st().end;
}

// Unlike resetAll(), this leaves the card at -1, the value for no reward, and tells open sheets;
// resetAll() leaves it at 0 and emits nothing.
void SwipeBroadcastEnd::reset()
{
    st() = Counters{};
    st().card = -1;
    changed();
}

void SwipeBroadcastEnd::resetAll()
{
    st() = Counters{};
}

void SwipeBroadcastEnd::updateMyViewers(const std::optional<QStringList>& ids)
{
    if (!ids)
        return;
    // Empty ids are dropped because each set entry adds one to the viewer count. The signal
    // follows once per call, even when no id was new.
    for (const QString& id : *ids)
        if (!id.isEmpty())
            st().viewers.insert(id);
    changed();
}

int SwipeBroadcastEnd::getMinutes(qint64, qint64)
{
    // Milliseconds to minutes, the remainder cut off: stamps 60000 and 200000 differ by 140000 and
    // give 2.
    return int((st().end - st().start) / 60000);
}

int SwipeBroadcastEnd::getViewersCount(const QSet<QString>& set)
{
    return 1 + int(set.size());
}

SwipeBroadcastEnd* SwipeBroadcastEnd::broadcastReward(int card, qint64 endTime)
{
    if (card == -1)
        return nullptr;
    // The record is complete before the sheet is made, so its first bindings already read the
    // final end stamp and card.
    st().end = endTime;
    st().card = card;
    changed();
    auto* sheet = new SwipeBroadcastEnd;
    PopUper::show(sheet);
    return sheet;
}

QString SwipeBroadcastEnd::viewersText(int n)
{
    if (LumoPreloader::DFLT_LANG() == u"ru") {
        // Numbers ending in 1 take the first form, except those ending in 11: 1, 21 and 101 do,
        // while 11, 111 and 5 take the second.
        const bool one = n % 10 == 1 && n % 100 != 11;
        return QString::number(n) + u' ' +
               (one ? QStringLiteral("зрителя") : QStringLiteral("зрителей"));
    }
    return QString::number(n) + u' ' + Str::getPluralForm(QStringLiteral("viewers"), n);
}

QString SwipeBroadcastEnd::likesText(int n)
{
    return QString::number(n) + u' ' + Str::getPluralForm(QStringLiteral("plural_like"), n);
}

QString SwipeBroadcastEnd::shareDescription()
{
    return Str::getBase(QStringLiteral("broadcast_end_share_descr"), likesText(likesCount()),
                        viewersText(getViewersCount(viewers())));
}

QString SwipeBroadcastEnd::rewardLine() const
{
    const QString name = Str::getBase(QStringLiteral("card_") + QString::number(cardType()));
    const QString link = QStringLiteral("<a href=\"card\" style=\"color:%1;text-decoration:none\">"
                                        "%2</a>")
                             .arg(LINK_COLOR, name.toHtmlEscaped());
    // The template is bundle text: escaped, then the one link put in.
    QString text = Str::getBase(QStringLiteral("broadcast_reward_descr")).toHtmlEscaped();
    // Replacing after the escaping keeps the link's own tags intact; the placeholder has no
    // character that escaping would change.
    text.replace(QStringLiteral("%cardname%"), link);
    return text;
}

void SwipeBroadcastEnd::cardClicked()
{
    auto* info = new PopUpCardInfo;
    info->setCard(Cards::getCard(cardType()));
    PopUper::show(info);
}

void SwipeBroadcastEnd::shareClicked()
{
    auto* share = new SwipeShare;
    share->user = My::info();
    share->titleText = Str::getBase(QStringLiteral("broadcast_end_share_title"));
    // The text is fixed at the click; likes that arrive later do not alter a share sheet already
    // open.
    share->descrText = shareDescription();
    PopUper::show(share);
}

QString SwipeBroadcastEnd::str(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeBroadcastEnd::skinReady()
{
    SwipeSkinContainer::skinReady();
    // A repeated call keeps the content already built.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
    // The host is passed as an initial property so that bindings find it on their first evaluation
    // instead of reading null.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "summary sheet:" << component.errorString();
        delete made;
        return;
    }
    // Without C++ ownership the QML garbage collector could take the item while the sheet still
    // points to it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
}

namespace {
const ModuleReset registered{ResetOrder::CallScreens, &SwipeBroadcastEnd::resetAll};
} // namespace

} // namespace lumo
