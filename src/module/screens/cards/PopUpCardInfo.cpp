/*
 * Shows the details of one card and lets the user buy it. setCard() supplies the card that the
 * getters format for QML; without one they give empty text or a neutral value. complete() asks the
 * server who put the card on a target, and the answer passes through ownerArrived() into the owner
 * line. The click handlers open explainers, except that buyClicked() checks the sale rule, the
 * coins and the connection before it changes the inventory and sends the purchase.
 */
#include "module/screens/cards/PopUpCardInfo.h"

#include "module/lang/Str.h"
#include "module/lang/TimeUtils.h"
#include "module/screens/cards/CardDetails.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/cards/CardScreens.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/interim/Placeholders.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/GASender.h"

#include <cmath>

#include <QPointer>

namespace lumo {

namespace {

const QUrl kContent(QStringLiteral("qrc:/Lumo/Screens/skins/PopUpCardInfoSkin.qml"));

bool hasFactor(double v)
{
    // NaN compares unequal to 0, so it needs a test of its own. Either value means that the card
    // has no such factor.
    return !std::isnan(v) && v != 0;
}

QString num(double v)
{
    return FMSResponse::formatNumber(v);
}

template <class T> T* shown(T* dialog)
{
    PopUper::show(dialog);
    return dialog;
}

} // namespace

bool PopUpCardInfo::saleRule(const CardModel& card)
{
    // A nosale card is barred to admins too, while an adminCard is on sale to admins only.
    return !card.nosale && (!card.adminCard || My::admin());
}

PopUpCardInfo::PopUpCardInfo(QQuickItem* parent) : CardDialog(WIDTH, HEIGHT, parent)
{
    setScreenNameP(QStringLiteral("cardInfo"));
}

void PopUpCardInfo::setCard(CardPtr card)
{
    m_card = std::move(card);
    emit cardChanged();
}

void PopUpCardInfo::complete()
{
    // A call without a card does not count, so complete() can be called again after setCard().
    // Once there is a card, the call counts even if m_toId is empty, so the target must be set
    // before it or the owner is never asked for.
    if (m_completed || !m_card)
        return;
    m_completed = true;
    if (m_toId.isEmpty())
        return;
    // The reply may come after the dialog is gone; the guard then turns it into nothing.
    const QPointer<PopUpCardInfo> self(this);
    FMSRequest::call(QStringLiteral("getBuffOwner"),
                     {[self](const zb::amf::Value& result) {
                          if (self && result.isString() && !result.toString().isEmpty())
                              self->ownerArrived(result.toString());
                      },
                      {}},
                     {m_card->type, m_toId});
}

void PopUpCardInfo::ownerArrived(const QString& ownerId)
{
    // Loading the user is a second wait, so it needs a guard of its own. A user that cannot be
    // loaded leaves the owner line as it was.
    const QPointer<PopUpCardInfo> self(this);
    UserLoader::load(ownerId, [self](const UserPtr& owner) {
        if (!self || !owner)
            return;
        // A name is the user's own text: it never enters the markup as markup.
        const QString name =
            QStringLiteral("<b>") + owner->name().toHtmlEscaped() + QStringLiteral("</b>");
        self->m_ownerLine = Str::getParsed(OWNER_KEY, QVariantMap{{QStringLiteral("user"), name}});
        emit self->ownerChanged();
    });
}

QString PopUpCardInfo::cardName() const
{
    return m_card ? Str::getBase(Cards::nameKey(m_card->type)) : QString();
}

QString PopUpCardInfo::pictureUrl() const
{
    return m_card ? BitmapLoaderManager::getCardURL(m_card->type) : QString();
}

QString PopUpCardInfo::level() const
{
    return m_card ? num(m_card->level) : QString();
}

QString PopUpCardInfo::energyCost() const
{
    return m_card && !std::isnan(m_card->energyCost) ? num(m_card->energyCost) : QString();
}

bool PopUpCardInfo::hasEnergyCost() const
{
    // Only NaN means that there is no cost. Zero counts as one, unlike in hasFactor().
    return m_card && !std::isnan(m_card->energyCost);
}

QString PopUpCardInfo::profits() const
{
    return m_card ? Cards::getCardProfits(m_card->type) : QString();
}

QColor PopUpCardInfo::profitColor() const
{
    return QColor::fromRgb(m_card ? Cards::profitColor(*m_card) : Cards::PROFIT_PLAIN);
}

int PopUpCardInfo::confuseChance() const
{
    return m_card ? Cards::getConfuseChanse(m_card->type) : 0;
}

QString PopUpCardInfo::durationLine() const
{
    // A card without a lasting effect has no duration line at all.
    if (!m_card || !m_card->lasts())
        return {};
    return Str::getBase(m_card->indelible ? QStringLiteral("duration_buff_indelible")
                                          : QStringLiteral("duration_buff"),
                        TimeUtils::getDurationStr(m_card->duration));
}

QString PopUpCardInfo::description() const
{
    return m_card ? Str::getBase(Cards::nameKey(m_card->type) + QStringLiteral("_descr"))
                  : QString();
}

QString PopUpCardInfo::priceText() const
{
    return m_card ? num(m_card->price) : QString();
}

QString PopUpCardInfo::amountText() const
{
    return m_card ? num(m_card->amount) : QString();
}

void PopUpCardInfo::levelClicked()
{
    shown(new PopUpCardLevelInfo);
}

void PopUpCardInfo::confuseClicked()
{
    CardDetails::open(Cards::CONFUSE);
}

void PopUpCardInfo::profitsClicked()
{
    if (!m_card)
        return;
    // The first match wins, so a card with both protection and attack is explained by its
    // protection. Energy is what remains for cards with none of these.
    if (m_card->deadly) {
        CardDetails::open(Cards::DEATH);
    } else if (hasFactor(m_card->protection)) {
        auto* d = new PopUpProtectionInfo;
        d->setProtection(m_card->protection);
        shown(d);
    } else if (hasFactor(m_card->attack)) {
        auto* d = new PopUpAttackInfo;
        d->setAttack(m_card->attack);
        shown(d);
    } else {
        shown(new PopUpEnergyInfo);
    }
}

void PopUpCardInfo::energyCostClicked()
{
    auto* d = new PopupEnergyCostInfo;
    // Passes the text already formatted, so the explainer shows the same figure as this dialog, or
    // an empty one when there is no cost.
    d->setEnergyCost(energyCost());
    shown(d);
}

void PopUpCardInfo::indelibleClicked()
{
    shown(new PopUpIndelibleInfo);
}

void PopUpCardInfo::massCardClicked()
{
    auto* d = new PopupMassCardDescr;
    d->setCard(m_card);
    shown(d);
}

void PopUpCardInfo::buyClicked()
{
    if (!m_card || !saleRule(*m_card))
        return;
    // The close() calls below may take this dialog and its m_card with them, so everything after
    // them uses this local copy.
    const CardPtr card = m_card;
    if (My::coins() < card->price) {
        // The shop is told how much is missing: a price of 50 with 30 coins held gives 20.
        PopUper::showCoinsShop(QStringLiteral("buy-card"), card->price - My::coins());
        return;
    }
    // Cards bought while the connection is down would never be paid for.
    if (!FMSRequest::checkConnection()) {
        ChatInputState::addSystemMessage(Str::getBase(PageCards::OFFLINE_WARNING));
        return;
    }
    QVariantMap cards = My::cards();
    const QString key = QString::number(card->type);
    // A purchase adds the card's whole amount: 2 held and an amount of 5 make 7. A type not held
    // yet starts from 0.
    cards.insert(key, cards.value(key).toInt() + card->amount);
    My::setCards(cards);
    // The coins stay as they are until the server's balance arrives.
    FMSRequest::call(QStringLiteral("buyCards"), {}, {card->type});
    // Both calls come before currentScreen() is read, so the search for the page starts from what
    // is left on screen.
    PopUper::close();
    PopUper::close();
    if (IPopUp* top = PopUper::currentScreen()) {
        // The sticker picker under it shows the cards held.
        if (QQuickItem* item = top->popupItem()) {
            // The tiles hold their own counts and would not show the purchase without a reload.
            // The search goes through all descendants and finds nothing when the screen has no
            // such page.
            if (PageCards* page = item->findChild<PageCards*>())
                page->reload();
        }
    }
    GASender::trackEvent(QStringLiteral("cards"), QStringLiteral("buy"),
                         CardScreens::englishName(card->type), card->price);
}

void PopUpCardInfo::coinsClicked()
{
    PopUper::showCoinsShop(QStringLiteral("click-double-card"));
}

bool PopUpCardInfo::compare(IPopUp* other)
{
    auto* details = other ? qobject_cast<PopUpCardInfo*>(other->popupItem()) : nullptr;
    // Two dialogs match only when both are card details and hold the same card; a dialog of
    // another class never matches.
    return details && details->m_card == m_card;
}

QUrl PopUpCardInfo::contentUrl() const
{
    return kContent;
}

} // namespace lumo
