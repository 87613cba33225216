/*
 * Builds the sheet that sells one gift set to one recipient. Opening, showing, the recheck timer
 * and the registry's banner callback all lead to updateState, which waits for the slide to end and
 * the banner to settle, then places the buttons, price blocks and top list once. The skin may
 * arrive before or after that, so placeButtons and skinReady both finish in attachCanvas. The
 * recipient must be set before the set id, since the buttons copy it when placed. A tap on a
 * button buys the whole set through the server or hands a single gift to one of the registered
 * openers.
 */
#include "module/economy/gifts/SwipeMenuGiftSet.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SetTop.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/TimeUtils.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "platform/time/Clock.h"

#include <cmath>

#include <QCursor>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

const QUrl kButtonSkin(QStringLiteral("qrc:/Lumo/Economy/skins/BuyGiftButtonSkin.qml"));
const QUrl kPricesSkin(QStringLiteral("qrc:/Lumo/Economy/skins/SetPricesSkin.qml"));
const QUrl kSetContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeMenuGiftSetSkin.qml"));

// One set of hooks serves all sheets; it stays empty until setOpeners is called and again after
// resetAll.
SwipeMenuGiftSet::Openers& openersRef()
{
    static SwipeMenuGiftSet::Openers o;
    return o;
}

// Keeps the low 24 bits, so a signed value works too: -1 becomes 0xFFFFFF, white. The result is
// always opaque.
QColor rgb(qint64 c)
{
    return QColor::fromRgb(QRgb(c) & 0xFFFFFF);
}

QColor optionalColour(const std::optional<qint64>& c)
{
    return c ? rgb(*c) : QColor(Qt::transparent);
}

} // namespace

// ---- buttons ----

BuyGiftButton::BuyGiftButton(const SetButtonEntry& entry, const UserPtr& toUser,
                             const QString& setId, QQuickItem* parent)
    : SkinnableComponent(parent), m_entry(entry), m_toUser(toUser), m_setId(setId)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    setHeight(HEIGHT);
}

QString BuyGiftButton::priceText() const
{
    // For a whole-set button the entry's price holds a set id, not an amount, which is why the
    // registry is asked with it. The result is either a string to show as it is or a number to
    // format.
    const QVariant price = gifts::buttonPrice(m_entry, SwipeGiftShop::presentsObj(),
                                              SwipeGiftShop::set(m_entry.price));
    // The id stands in for the price of a gift the catalogue lacks.
    if (price.typeId() == QMetaType::QString)
        return price.toString();
    return FMSResponse::formatNumber(price.toDouble());
}

double BuyGiftButton::cornerRadius() const
{
    return m_entry.styles.value(QStringLiteral("cornerRadius"), 18.0).toDouble();
}

QColor BuyGiftButton::backgroundColor() const
{
    const QVariant c = m_entry.styles.value(QStringLiteral("backgroundColor"));
    // An entry without a colour gets an opaque green: QColor ignores the missing alpha byte when
    // built from an RGB number.
    return c.isValid() ? rgb(c.toLongLong()) : QColor(0x4CAF50);
}

QColor BuyGiftButton::strokeColor() const
{
    const QVariant c = m_entry.styles.value(QStringLiteral("stroke"));
    return c.isValid() ? rgb(c.toLongLong()) : QColor(Qt::transparent);
}

// Splits into two paths: a whole set is paid for here, while a single gift goes on to a form or
// details view through the openers.
void BuyGiftButton::clicked()
{
    const QString toId = m_toUser ? m_toUser->iid() : QString();
    if (m_entry.isWholeSet()) {
        const std::optional<SetData> set = SwipeGiftShop::set(m_entry.price);
        // The set may have left the registry since the button was placed; nothing is bought then.
        if (!set)
            return;
        const double price = set->fullPrice;
        // Too few coins opens the coin shop for the shortfall and sends no request. It is rounded
        // up so that the amount suffices: a price of 100.5 with 60 coins asks for 41.
        if (double(My::coins()) < price) {
            PopUper::showCoinsShop(QStringLiteral("buy-gift-set"),
                                   int(std::ceil(price - double(My::coins()))));
            return;
        }
        // The coins change only when the server confirms the set.
        FMSRequest::call(QStringLiteral("buyGiftSet"), {}, {m_setId, toId});
        const std::optional<SetData> shown = SwipeGiftShop::set(m_setId);
        // The set's bonus card supplies the picture of the message, with card 0 when there is no
        // bonus.
        const std::optional<int> card = shown ? gifts::bonusCard(*shown) : std::nullopt;
        // The last argument is the price times the experience multiplier: a price of 120 with a
        // multiplier of 2 puts 120 and 240 into the text.
        const QString text =
            Str::getBase(QStringLiteral("scss_send_present"),
                         m_toUser ? m_toUser->name() : QString(), FMSResponse::formatNumber(price),
                         FMSResponse::formatNumber(price * double(Settings::expMultiplier.get())));
        UpMessager::show(text, std::nullopt, {},
                         UpMessageImage(BitmapLoaderManager::getCardURL(card.value_or(0))), {},
                         std::nullopt, nullptr, false, true);
        return;
    }
    const SwipeMenuGiftSet::Openers& o = SwipeMenuGiftSet::openers();
    // Without own user data the recipient cannot be recognised as oneself, so the tap goes on to
    // the send form. An opener that is not set leaves the tap without effect.
    if (My::info() && toId == My::info()->iid()) {
        if (o.detailsForSelf)
            runHook(o.detailsForSelf, m_entry.gift);
        return;
    }
    if (o.sendForm)
        runHook(o.sendForm, m_entry.gift, m_toUser);
}

QUrl BuyGiftButton::defaultSkinUrl() const
{
    return kButtonSkin;
}

SetPrices::SetPrices(const QString& setId, const SetPriceBlock& block, qint64 textColor,
                     QQuickItem* parent)
    : SkinnableComponent(parent), m_setId(setId), m_block(block), m_textColor(textColor)
{
    setSize(QSizeF(WIDTH, HEIGHT));
}

QString SetPrices::fullPriceText() const
{
    // The block's totalPrice is a set id as well. The fraction is cut, not rounded, so 199.9 shows
    // 199; a set no longer in the registry shows 0.
    const std::optional<SetData> set = SwipeGiftShop::set(m_block.totalPrice);
    return FMSResponse::formatNumber(set ? std::trunc(set->fullPrice) : 0);
}

QString SetPrices::sumPriceText() const
{
    return FMSResponse::formatNumber(m_block.sumPrice);
}

QUrl SetPrices::defaultSkinUrl() const
{
    return kPricesSkin;
}

// ---- the sheet ----

void SwipeMenuGiftSet::setOpeners(Openers openers)
{
    openersRef() = std::move(openers);
}

const SwipeMenuGiftSet::Openers& SwipeMenuGiftSet::openers()
{
    return openersRef();
}

void SwipeMenuGiftSet::resetAll()
{
    openersRef() = {};
}

SwipeMenuGiftSet::SwipeMenuGiftSet(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("giftSet"));
    // Single shot, because updateState starts the timer again itself if the sheet is still sliding
    // when it fires.
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(SLIDE_RECHECK_MS);
    connect(&m_recheck, &QTimer::timeout, this, &SwipeMenuGiftSet::updateState);
    // Frames arrive from the start, but frame() ignores them until the buttons are placed.
    FrameTicker::instance().add(this, [this] { frame(); });
}

SwipeMenuGiftSet::~SwipeMenuGiftSet()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
    // Items already gone read as null through their QPointers, so no item is deleted twice.
    for (const auto& item : m_canvasItems)
        delete item.data();
    delete m_top.data();
}

// Loads the style before updateState, which may place the items straight away and hands the
// style's colour to the price blocks. Since placement happens once, the id has to be given before
// it and not changed afterwards.
void SwipeMenuGiftSet::setSetId(const QString& setId)
{
    m_setId = setId;
    m_style = SwipeGiftShop::setTop(setId);
    setBackFillColor(int(m_style.backColor & 0xFFFFFF));
    updateState();
}

// Looks the set up afresh on each call, so the result follows later loads and turns empty when the
// set leaves the registry.
std::optional<SetData> SwipeMenuGiftSet::setData() const
{
    return SwipeGiftShop::set(m_setId);
}

QString SwipeMenuGiftSet::setName() const
{
    return Str::getBase(m_setId + QStringLiteral("_set"));
}

// Tries the state again on showing and on hiding, before the base class acts.
void SwipeMenuGiftSet::setShowed(bool showed)
{
    updateState();
    SwipeSkinContainer::setShowed(showed);
}

// Two sheets match when both the set and the recipient match, so the same set for another user is
// a different sheet. Two sheets without a recipient compare by set alone. A null or other kind of
// popup never matches.
bool SwipeMenuGiftSet::compare(IPopUp* other)
{
    auto* sheet = qobject_cast<SwipeMenuGiftSet*>(other ? other->popupItem() : nullptr);
    if (!sheet)
        return false;
    const QString mine = m_user ? m_user->iid() : QString();
    const QString theirs = sheet->m_user ? sheet->m_user->iid() : QString();
    return mine == theirs && sheet->m_setId == m_setId;
}

QString SwipeMenuGiftSet::str(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeMenuGiftSet::updateState()
{
    if (isSliding()) {
        // Starting a running timer restarts it, so several calls during a slide end in one
        // recheck, 400 ms after the last of them.
        m_recheck.start();
        return;
    }
    // Asks whether the banner has settled, not whether it holds a picture: after a failed download
    // the sheet still opens with its buttons.
    if (m_setId.isEmpty() || !SwipeGiftShop::setImages().contains(m_setId)) {
        m_state = QStringLiteral("loading");
        emit currentStateChanged();
        return;
    }
    m_state = QStringLiteral("normal");
    placeButtons();
    emit currentStateChanged();
}

// Runs once per sheet. The items are made whether or not the skin exists, and attachCanvas moves
// them into it when it does.
void SwipeMenuGiftSet::placeButtons()
{
    if (m_placed)
        return;
    m_placed = true;
    const bool rtl = LumoPreloader::direction() == QLatin1String("rtl");
    const QList<PlacedButton> placed =
        gifts::placeButtons(SwipeGiftShop::setButtons(m_setId), SwipeGiftShop::presentsObj(), rtl);
    for (const PlacedButton& p : placed) {
        if (p.priceBlock) {
            // The block is made before its button and both go to the canvas in that order, each at
            // the coordinates worked out by gifts::placeButtons.
            auto* block = new SetPrices(m_setId, *p.priceBlock, m_style.nickColor);
            block->setParent(this);
            block->setPosition(QPointF(p.priceBlock->px, p.priceBlock->py));
            m_canvasItems.append(block);
        }
        auto* button = new BuyGiftButton(p.entry, m_user, m_setId);
        button->setParent(this);
        button->setPosition(QPointF(p.entry.x, p.entry.y));
        m_canvasItems.append(button);
    }
    m_top = new SetTop(m_setId);
    m_top->setParent(this);
    attachCanvas();
}

// Safe to repeat: without a canvas it returns, and items already in place are not moved. Called
// from skinReady before placement it finds no items yet; placeButtons then calls it again.
void SwipeMenuGiftSet::attachCanvas()
{
    QQuickItem* canvas =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("canvas")) : nullptr;
    if (!canvas)
        return;
    // On an early call the banner may not have settled, which sets a null picture; the call after
    // placement sets the settled one.
    if (auto* banner = m_content->findChild<GiftPicture*>(QStringLiteral("banner")))
        banner->setImage(SwipeGiftShop::setImages().value(m_setId));
    for (const auto& item : m_canvasItems)
        if (item && item->parentItem() != canvas)
            item->setParentItem(canvas);
    if (QQuickItem* list = m_content->findChild<QQuickItem*>(QStringLiteral("topList"));
        list && m_top && m_top->parentItem() != list)
        m_top->setParentItem(list);
    // The card grows with the banner and the list.
    QMetaObject::invokeMethod(
        this, [this] { resetPosition(); }, Qt::QueuedConnection);
}

QList<BuyGiftButton*> SwipeMenuGiftSet::buttons() const
{
    QList<BuyGiftButton*> out;
    // The list mixes buttons and price blocks, so the cast picks out one kind and also skips
    // entries whose item is gone.
    for (const auto& item : m_canvasItems)
        if (auto* b = qobject_cast<BuyGiftButton*>(item.data()))
            out.append(b);
    return out;
}

QList<SetPrices*> SwipeMenuGiftSet::priceBlocks() const
{
    QList<SetPrices*> out;
    for (const auto& item : m_canvasItems)
        if (auto* p = qobject_cast<SetPrices*>(item.data()))
            out.append(p);
    return out;
}

bool SwipeMenuGiftSet::hasEnd() const
{
    const auto set = setData();
    return set && set->endDate.has_value();
}

QString SwipeMenuGiftSet::timeLeft() const
{
    const auto set = setData();
    // Checked here and not left to hasEnd, because the set is looked up anew and may have gone in
    // between.
    if (!set || !set->endDate)
        return {};
    const double left = double(*set->endDate - zb::time::now());
    return Str::getBase(QStringLiteral("time_left"),
                        TimeUtils::getDurationStr(std::max(0.0, left)));
}

QColor SwipeMenuGiftSet::timerFill() const
{
    return optionalColour(m_style.timerFill);
}
QColor SwipeMenuGiftSet::timerStroke() const
{
    return optionalColour(m_style.timerStroke);
}
QColor SwipeMenuGiftSet::timerTextColor() const
{
    return rgb(m_style.timerText.value_or(0xFFFFFF));
}

double SwipeMenuGiftSet::bannerHeight() const
{
    return gifts::pointHeight(SwipeGiftShop::setImages().value(m_setId).height(),
                              Settings::RESOLUTION.get());
}

bool SwipeMenuGiftSet::bonusActive() const
{
    const auto set = setData();
    return set && gifts::bonusCard(*set).has_value();
}

void SwipeMenuGiftSet::bonusClicked()
{
    const auto set = setData();
    const std::optional<int> card = set ? gifts::bonusCard(*set) : std::nullopt;
    if (!card)
        return;
    // The VIP card leads to the VIP shop instead of card details; other cards go to the
    // cardDetails opener, when there is one.
    if (*card == gifts::VIP_CARD) {
        PopUper::showVipShop(QStringLiteral("click-vip-gift-set"));
        return;
    }
    if (openers().cardDetails)
        runHook(openers().cardDetails, *card);
}

void SwipeMenuGiftSet::frame()
{
    if (!m_placed || m_ended)
        return;
    const auto set = setData();
    if (!set || !set->endDate)
        return;
    // Set before tick is emitted, so the skin reads countdownShown as false on this last tick.
    // Later frames stop at the check above.
    if (*set->endDate < zb::time::now())
        m_ended = true;
    emit tick();
}

void SwipeMenuGiftSet::skinReady()
{
    SwipeSkinContainer::skinReady();
    // Keeps a second skinReady from building the content twice.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kSetContent, QQmlComponent::PreferSynchronous);
    // A component still loading or in error makes nothing (and must not be asked to).
    if (!component.isReady()) {
        qWarning().noquote() << "gift set:" << component.errorString();
        return;
    }
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "gift set:" << component.errorString();
        delete made;
        return;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
    m_content = item;
    // Covers the case where the banner settled and the items were placed before the skin was
    // there.
    attachCanvas();
}

namespace {
const ModuleReset registered{ResetOrder::Gifts, &SwipeMenuGiftSet::resetAll};
} // namespace

} // namespace lumo
