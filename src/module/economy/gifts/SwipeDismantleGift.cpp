/*
 * Drives a sheet that trades one gift for a random reward, through the states LOADING, NORMAL and
 * FINISH. setData stores the gift and asks the server for options; offerArrived fills the slots
 * and enables the main button, whose click runs dismantle. From then on two things run side by
 * side: the break and fade timers, and the request for the won option. Whichever ends last calls
 * showResult, which marks the won slot and swaps in the reward picture. The skin reads it all
 * through properties, so each change of a field is followed by its signal.
 */
#include "module/economy/gifts/SwipeDismantleGift.h"

#include "module/core/Settings.h"
#include "module/economy/gifts/GiftSets.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/CardDetails.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/GASender.h"
#include "platform/time/Timer.h"

#include <cmath>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSoundEffect>

namespace lumo {

namespace {

const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeDismantleGiftSkin.qml"));
const QUrl kBreakSound(QStringLiteral("qrc:/Lumo/Economy/gifts/sounds/break.wav"));

// A number as the wire may carry it: a number, or the same number as text; 0 otherwise.
double numberOf(const QVariant& v)
{
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Compares by value through numberOf, so a missing key equals 0 and text equals the same number:
// coins "50" matches coins 50. The count of a card is not compared.
bool sameOption(const QVariantMap& a, const QVariantMap& b)
{
    for (const char* key : {"chanse", "card", "coins", "money", "exp"}) {
        const QString k = QString::fromLatin1(key);
        if (numberOf(a.value(k)) != numberOf(b.value(k)))
            return false;
    }
    return true;
}

QString stuffPicture(const char* name)
{
    return Settings::IMG_URL.get() + QStringLiteral("/stuff/") + Settings::RESOLUTION.get() + u'/' +
           QString::fromLatin1(name);
}

// Only prepares the timer; the caller starts it. With context as the receiver, Qt drops the
// connection when that object is destroyed, so fn cannot run on a dead sheet.
void startOnce(zb::time::Timer* timer, qint64 ms, QObject* context, std::function<void()> fn)
{
    timer->setSingleShot(true);
    timer->setInterval(ms);
    QObject::connect(timer, &zb::time::Timer::timeout, context, std::move(fn));
}

} // namespace

DismantleReward DismantleReward::read(const QVariantMap& option)
{
    DismantleReward r;
    // A fraction is cut off, so 12.7 reads as card 12 and 0.4 as no card. The bound below keeps
    // the cast to int in range; a card number beyond it falls through to the amounts.
    const double card = std::trunc(numberOf(option.value(QStringLiteral("card"))));
    if (card != 0 && std::abs(card) < 1e9) {
        r.kind = Kind::Card;
        r.card = int(card);
        r.count = numberOf(option.value(QStringLiteral("count")));
        return r;
    }
    // The array order is the priority: with coins 0, exp 20 and money 5 the result is Exp with
    // amount 20. If every value is 0, the kind stays None, which has neither picture nor text.
    const std::pair<const char*, Kind> amounts[] = {
        {"coins", Kind::Coins}, {"exp", Kind::Exp}, {"money", Kind::Money}};
    for (const auto& [key, kind] : amounts) {
        const double v = numberOf(option.value(QString::fromLatin1(key)));
        if (v != 0) {
            r.kind = kind;
            r.amount = v;
            return r;
        }
    }
    return r;
}

QString DismantleReward::picture() const
{
    switch (kind) {
    case Kind::Card:
        return Settings::IMG_URL.get() + QStringLiteral("/cards/") + Settings::RESOLUTION.get() +
               u'/' + QString::number(card) + QStringLiteral(".png");
    case Kind::Coins:
        return stuffPicture("reward_coins.png");
    case Kind::Exp:
        return stuffPicture("reward_likes.png");
    case Kind::Money:
        return stuffPicture("reward_money.png");
    case Kind::None:
        break;
    }
    return {};
}

QString DismantleReward::text() const
{
    switch (kind) {
    case Kind::Card:
        // Gives "x", the formatted count, a space and the card's name, which is looked up under a
        // key such as "card_7".
        return QStringLiteral("x") + FMSResponse::formatNumber(count) + u' ' +
               Str::getBase(QStringLiteral("card_") + QString::number(card));
    case Kind::Coins:
        return Str::getBase(QStringLiteral("much_coins"), FMSResponse::formatNumber(amount));
    case Kind::Exp:
        return Str::getBase(QStringLiteral("much_exp"), FMSResponse::formatNumber(amount));
    case Kind::Money:
        return Str::getBase(QStringLiteral("to_your_account"), FMSResponse::formatNumber(amount));
    case Kind::None:
        break;
    }
    return {};
}

// The timers are children of the sheet and form a chain: dismantle starts the break timer, its end
// starts the fade, and showResult starts the last one. All are single-shot, so each start gives
// one run.
SwipeDismantleGift::SwipeDismantleGift(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("dismantleGift"));
    m_breakTimer = new zb::time::Timer(this);
    m_fadeTimer = new zb::time::Timer(this);
    m_showTimer = new zb::time::Timer(this);
    startOnce(m_breakTimer, BREAK_MS, this, [this] {
        // The fades start together as the breaking ends.
        m_breaking = false;
        // Breaking goes off and fading on before the one signal, so the skin never sees a moment
        // between the two with both off. resultArrived relies on this too: with both flags off it
        // would take the animation as over.
        m_fading = true;
        emit effectsChanged();
        m_fadeTimer->start();
    });
    startOnce(m_fadeTimer, FADE_MS, this, [this] { fadeEnded(); });
    startOnce(m_showTimer, SHOW_RESULT_MS, this, [this] {
        m_showingResult = false;
        emit effectsChanged();
    });
}

SwipeDismantleGift::~SwipeDismantleGift()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
}

void SwipeDismantleGift::setData(const QString& gift, const QString& fromId, const QVariant& date)
{
    m_gift = gift;
    m_fromId = fromId;
    m_date = date;
    emit picChanged();
    // The answer may come after the sheet has been closed and destroyed. The guarded pointer then
    // reads as null and the answer is dropped.
    QPointer<SwipeDismantleGift> self(this);
    zb::rtmp::Responder responder;
    responder.result = [self](const zb::amf::Value& options) {
        if (self)
            self->offerArrived(options);
    };
    FMSRequest::call(QStringLiteral("getDismantleData"), std::move(responder),
                     {zb::amf::Value(gift), zb::amf::Value::fromVariant(date)});
}

QString SwipeDismantleGift::giftPicture() const
{
    return m_gift.isEmpty() ? QString() : gifts::giftPictureUrl(m_gift);
}

// Both bounds are exclusive: 30 is still "chanse_mid" and 10 is "chanse_low". A chance that could
// not be read arrives here as 0 and is shown as low.
QString SwipeDismantleGift::chanceKey(double chanse)
{
    if (chanse > 30)
        return QStringLiteral("chanse_high");
    if (chanse > 10)
        return QStringLiteral("chanse_mid");
    return QStringLiteral("chanse_low");
}

QString SwipeDismantleGift::picScale(const QString& resolution)
{
    if (resolution == QLatin1String("s"))
        return QStringLiteral("1");
    // For "m" the text is "0.666667", as QString::number keeps six significant digits. Any
    // resolution other than "s" and "m" gets half size.
    return resolution == QLatin1String("m") ? QString::number(1 / 1.5) : QStringLiteral("0.5");
}

QVariantList SwipeDismantleGift::slotList() const
{
    QVariantList out;
    const bool finished = m_state == FINISH;
    for (int i = 0; i < SLOTS; ++i) {
        // Unused slots get empty maps, so the list has SLOTS entries however short the offer is;
        // entries past the fourth are not shown.
        if (i >= m_options.size()) {
            out.append(QVariantMap{});
            continue;
        }
        const QVariantMap option = m_options.at(i).toMap();
        const DismantleReward reward = DismantleReward::read(option);
        // Before the dismantling every offered slot is lit. After it only the won one is, and
        // since m_wonSlot is -1 until showResult finds a match, all of them are dimmed in between.
        const bool lit = !finished || i == m_wonSlot;
        out.append(QVariantMap{
            {QStringLiteral("pic"), reward.picture()},
            {QStringLiteral("descr"), reward.text()},
            {QStringLiteral("prob"), Str::getBase(QStringLiteral("dismantle_chanse"),
                                                  Str::getBase(chanceKey(numberOf(
                                                      option.value(QStringLiteral("chanse"))))))},
            {QStringLiteral("card"), reward.kind == DismantleReward::Kind::Card ? reward.card : 0},
            {QStringLiteral("dimmed"), !lit},
            {QStringLiteral("grey"), !lit},
        });
    }
    return out;
}

void SwipeDismantleGift::offerArrived(const zb::amf::Value& options)
{
    // Only the first usable offer counts. A later one must not replace the options the user has
    // already seen or the ones sent back with the dismantle request.
    if (m_state != LOADING)
        return;
    const QVariant list = options.toVariant();
    // An answer that is no list offers nothing to choose; the sheet keeps waiting.
    if (list.typeId() != QMetaType::QVariantList)
        return;
    // Both forms are kept: the raw value goes back to the server in dismantle, while the converted
    // list feeds the slots and the search for the won one.
    m_rawOptions = options;
    m_options = list.toList();
    setState(NORMAL);
    emit slotsChanged();
}

void SwipeDismantleGift::mainClicked()
{
    if (m_state == NORMAL)
        dismantle();
    else if (m_state == FINISH)
        PopUper::close();
}

void SwipeDismantleGift::dismantle()
{
    // The sound comes 500 ms after the click, 100 ms before the breaking ends at 600 ms. Passing
    // this as the context ties the callback to the life of the sheet.
    zb::time::Timer::singleShot(SOUND_DELAY_MS, this, [this] {
        m_soundPlayed = true;
        emit breakSound();
        // The signal and the flag above come first, so they happen on a machine without an audio
        // output as well; only the playing is skipped.
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        auto* sound = new QSoundEffect(this);
        sound->setSource(kBreakSound);
        sound->play();
    });
    // Leaving NORMAL before anything is sent keeps the request single: another click on the main
    // button now closes the sheet instead of dismantling again.
    setState(FINISH);
    emit slotsChanged();
    m_breaking = true;
    emit effectsChanged();
    m_breakTimer->start();

    QPointer<SwipeDismantleGift> self(this);
    zb::rtmp::Responder responder;
    responder.result = [self](const zb::amf::Value& won) {
        if (self)
            self->resultArrived(won);
    };
    // The date may be text or a fraction, but this request takes it as a whole number, so "1000.9"
    // is sent as 1000. The offer request in setData passes the date on unconverted.
    const double date = numberOf(m_date);
    FMSRequest::call(QStringLiteral("dismantleGift"), std::move(responder),
                     {zb::amf::Value(m_fromId), zb::amf::Value(m_gift),
                      zb::amf::Value::integer(qint64(std::trunc(date))), m_rawOptions});
    // The details sheet that opened this one still shows the gift, so it is closed, and the gift
    // is taken off the user's list. Neither step waits for the server's answer.
    PopUper::closeByClass(&SwipeGiftDetails::staticMetaObject);
    SwipeAllGifts::removeMyGift(m_gift, m_fromId, m_date);
}

void SwipeDismantleGift::resultArrived(const zb::amf::Value& won)
{
    const QVariant v = won.toVariant();
    // The first non-empty map wins and is kept for good; repeats, empty maps and other types are
    // ignored. This also keeps the event below from being tracked twice.
    if (m_result || v.typeId() != QMetaType::QVariantMap || v.toMap().isEmpty())
        return;
    m_result = v.toMap();
    const DismantleReward reward = DismantleReward::read(*m_result);
    const QString gifts = QStringLiteral("gifts"), action = QStringLiteral("dismantle");
    switch (reward.kind) {
    case DismantleReward::Kind::Card:
        // The card is tracked under its English name whatever language the user has, so one card
        // makes one label. A name that is not found becomes an empty label.
        GASender::trackEvent(gifts, action,
                             StringStore::instance()
                                 .getString(StringStore::BASE,
                                            QStringLiteral("card_") + QString::number(reward.card),
                                            {}, QStringLiteral("en"))
                                 .value_or(QString()),
                             reward.count);
        break;
    case DismantleReward::Kind::Coins:
        GASender::trackEvent(gifts, action, QStringLiteral("coins"), reward.amount);
        break;
    case DismantleReward::Kind::Exp:
        GASender::trackEvent(gifts, action, QStringLiteral("exp"), reward.amount);
        break;
    case DismantleReward::Kind::Money:
        GASender::trackEvent(gifts, action, QStringLiteral("money"), reward.amount);
        break;
    case DismantleReward::Kind::None:
        break;
    }
    // Here the answer came after the animation: fadeEnded has already run and found no result, so
    // it must be shown now. If the animation is still going, nothing is done and fadeEnded shows
    // the stored result. The state check holds back a result that comes before any dismantling.
    if (!m_breaking && !m_fading && !m_showingResult && m_state == FINISH)
        showResult();
}

void SwipeDismantleGift::fadeEnded()
{
    m_fading = false;
    emit effectsChanged();
    // Does nothing if the answer is not here yet; resultArrived then makes the call, which is why
    // m_fading has to be cleared first.
    showResult();
}

void SwipeDismantleGift::showResult()
{
    // Reached from both fadeEnded and resultArrived, so it needs a result to be present and lets
    // only the first such call through.
    if (!m_result || m_resultShown)
        return;
    m_resultShown = true;
    m_pic = DismantleReward::read(*m_result).picture();
    emit picChanged();
    m_showingResult = true;
    emit effectsChanged();
    m_showTimer->start();
    // The server names the won option by its content, not its index, so it is searched for. The
    // first of several equal options is taken; with no match m_wonSlot stays -1 and every slot
    // remains dimmed.
    for (qsizetype i = 0; i < m_options.size() && i < SLOTS; ++i)
        if (sameOption(m_options.at(i).toMap(), *m_result)) {
            m_wonSlot = int(i);
            break;
        }
    emit slotsChanged();
}

void SwipeDismantleGift::slotClicked(int index)
{
    // Clicks on empty slots are possible, as the skin gets four entries even for a shorter offer.
    // Slots with coins, experience or money do nothing.
    if (index < 0 || index >= SLOTS || index >= m_options.size())
        return;
    const DismantleReward reward = DismantleReward::read(m_options.at(index).toMap());
    if (reward.kind == DismantleReward::Kind::Card)
        CardDetails::open(reward.card);
}

QString SwipeDismantleGift::str(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeDismantleGift::setState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit currentStateChanged();
}

double SwipeDismantleGift::getPaddingTop() const
{
    if (isSide())
        return 0;
    // The height above 622 becomes padding: a height of 700 gives 78, and 600 gives 0 rather than
    // a negative value. A side sheet has no padding.
    return std::max(0.0, double(Settings::H) - 622);
}

void SwipeDismantleGift::skinReady()
{
    SwipeSkinContainer::skinReady();
    // The skin is built once; a repeated call keeps the existing one. The early returns below
    // leave the content unset, so a later call can try again.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        qWarning().noquote() << "dismantle:" << component.errorString();
        return;
    }
    // The host is passed as an initial property so that the skin's bindings find it on their first
    // evaluation; set after creation, it would still be missing then.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        delete made;
        return;
    }
    // The destructor deletes the skin itself, so the QML engine must not collect it as garbage.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
}

} // namespace lumo
