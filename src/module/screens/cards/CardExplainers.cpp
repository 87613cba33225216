/*
 * Builds the dialogs that each explain one card rule. A constructor hands the base a key stem, a
 * picture card and whether there is a button, and the base derives the title, text and picture
 * from them. Subclasses with a value to show override richText() and pass that value to the string
 * lookup as an argument. Their setters emit explainerChanged(), so QML reads the properties again
 * and a value may be set after the dialog is on screen.
 */
#include "module/screens/cards/CardExplainers.h"

#include "module/lang/Str.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <cmath>

namespace lumo {

namespace {
const QUrl kContent(QStringLiteral("qrc:/Lumo/Screens/skins/CardExplainerSkin.qml"));

QString num(double v)
{
    return FMSResponse::formatNumber(v);
}
} // namespace

CardExplainer::CardExplainer(const QString& name, int pictureCard, bool button, QQuickItem* parent)
    : CardDialog(SIZE, SIZE, parent), m_name(name), m_pictureCard(pictureCard), m_button(button)
{
    setScreenNameP(name);
}

QString CardExplainer::pictureUrl() const
{
    // Goes through the virtual pictureCard() and not the field, so PopupMassCardDescr gets the
    // picture of the card it was given.
    return BitmapLoaderManager::getCardURL(pictureCard());
}

QString CardExplainer::titleText() const
{
    return Str::getBase(m_name + QStringLiteral("_title"));
}

QString CardExplainer::richText() const
{
    return Str::getBase(m_name + QStringLiteral("_text"));
}

void CardExplainer::myCardsClicked()
{
    close();
    NavigationLogic::openStickers(PageCards::PACK_TYPE);
}

QUrl CardExplainer::contentUrl() const
{
    return kContent;
}

PopUpEnergyInfo::PopUpEnergyInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("energyInfo"), Cards::SUPER_ENERGY_DRINK, true, parent)
{
}

QString PopUpEnergyInfo::richText() const
{
    const UserPtr& me = My::info();
    // Without a user record the maximum is that of level 0. My::energy() is subtracted from it, so
    // with a maximum of 100 and a value of 30 the text gets 70 and 100.
    const int max = User::getMaxEnergy(me ? me->lvl() : 0);
    return Str::getBase(QStringLiteral("energy_info_title"), num(max - My::energy()), num(max));
}

PopUpCardLevelInfo::PopUpCardLevelInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("cardLevelInfo"), Cards::CARD_REMOVE, true, parent)
{
}

PopUpIndelibleInfo::PopUpIndelibleInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("indelibleInfo"), Cards::WASH, true, parent)
{
}

PopUpProtectionInfo::PopUpProtectionInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("protectionInfo"), Cards::PROTECTION, true, parent)
{
}

void PopUpProtectionInfo::setProtection(double protection)
{
    m_protection = protection;
    emit explainerChanged();
}

QString PopUpProtectionInfo::richText() const
{
    // NaN needs its own test because it compares unequal to 0. Zero is kept out as it would be a
    // divisor below; both leave the argument empty.
    const bool known = !std::isnan(m_protection) && m_protection != 0;
    // The percentage is the reciprocal of the factor, cut and not rounded: a protection of 3 gives
    // 33.33, shown as 33.
    return Str::getBase(name() + QStringLiteral("_text"),
                        known ? num(std::trunc(1 / m_protection * 100)) : QString());
}

PopupEnergyCostInfo::PopupEnergyCostInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("energyCostInfo"), Cards::ENERGY_COST, true, parent)
{
}

void PopupEnergyCostInfo::setEnergyCost(const QString& cost)
{
    m_cost = cost;
    emit explainerChanged();
}

QString PopupEnergyCostInfo::richText() const
{
    return Str::getBase(name() + QStringLiteral("_text"), m_cost);
}

PopupMassCardDescr::PopupMassCardDescr(QQuickItem* parent)
    : CardExplainer(QStringLiteral("massCardInfo"), 0, false, parent)
{
}

void PopupMassCardDescr::setCard(CardPtr card)
{
    m_card = std::move(card);
    emit explainerChanged();
}

QString PopupMassCardDescr::richText() const
{
    // The argument is itself a card reference between percent signs: type 8 gives "%8%".
    return Str::getBase(name() + QStringLiteral("_text"),
                        m_card ? QStringLiteral("%%1%").arg(m_card->type) : QString());
}

PopUpAttackInfo::PopUpAttackInfo(QQuickItem* parent)
    : CardExplainer(QStringLiteral("attackInfo"), Cards::BERSERK, true, parent)
{
}

void PopUpAttackInfo::setAttack(double attack)
{
    m_attack = attack;
    emit explainerChanged();
}

QString PopUpAttackInfo::richText() const
{
    const bool known = !std::isnan(m_attack) && m_attack != 0;
    // Unlike protection, the factor is used directly: an attack of 1.5 is shown as 150.
    return Str::getBase(name() + QStringLiteral("_text"),
                        known ? num(std::trunc(m_attack * 100)) : QString());
}

} // namespace lumo
