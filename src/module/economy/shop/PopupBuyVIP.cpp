/*
 * Offers VIP at the price held in Settings, then either sends the buy command or opens the coins
 * shop for the missing amount. The box is worked out in the constructor and again in resize, which
 * itemChange runs when the popup gets a parent and whenever that parent's width or height changes.
 * Price and size share the layoutChanged signal, so a bound skin reads a new price only when
 * resize emits it.
 */
#include "PopupBuyVIP.h"

#include "BuyCoins.h"
#include "CoinsPack.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {
const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/PopupBuyVIPSkin.qml"));
} // namespace

PopupBuyVIP::Box PopupBuyVIP::boxFor(bool reviewMode, int screenW, int screenH)
{
    // The height is 408, or 428 in review mode. With the width of 440, a screen under 520 wide, or
    // under 488 high (508 in review mode), counts as mobile.
    Box b;
    b.h = 300 + 54 + 54 + (reviewMode ? 20 : 0);
    b.mobile = screenW < b.w + 80 || screenH < b.h + 80;
    return b;
}

std::optional<int> PopupBuyVIP::shortfall(int coins, int vipCost)
{
    // With 300 coins and a cost of 500 this gives 200; an exact balance gives none, so the
    // purchase goes ahead.
    if (vipCost > coins)
        return vipCost - coins;
    return std::nullopt;
}

PopupBuyVIP::PopupBuyVIP(QQuickItem* parent) : PopUpSkinnable(parent)
{
    declareState(QStringLiteral("vip"));
    setCurrentState(QStringLiteral("vip"));
    setNeedAuth(true);
    setScreenNameP(QStringLiteral("vipShop"));
    setTitle(Str::getBase(QStringLiteral("vip_shop_title")));
    m_box = boxFor(runHook(BuyCoins::services().reviewMode).value_or(false), Settings::W.get(),
                   Settings::H.get());
    setImplicitWidth(m_box.w);
    setImplicitHeight(m_box.h);
}

PopupBuyVIP::~PopupBuyVIP()
{
    delete m_content.data();
}

QString PopupBuyVIP::priceText() const
{
    return FMSResponse::formatNumber(Settings::vipCost.get());
}

int PopupBuyVIP::price() const
{
    return Settings::vipCost.get();
}

QString PopupBuyVIP::pictureUrl() const
{
    return CoinsPack::pictureFor(BuyCoins::VIP_ID);
}

void PopupBuyVIP::buyClicked()
{
    // The server's answer sets the balance; nothing is taken here.
    if (const auto lack = shortfall(My::coins(), Settings::vipCost.get())) {
        PopUper::showCoinsShop(QStringLiteral("buy-vip"), *lack);
        return;
    }
    FMSRequest::buyVip();
}

QString PopupBuyVIP::str(const QString& key) const
{
    return Str::getBase(key);
}

void PopupBuyVIP::resize()
{
    const bool review = runHook(BuyCoins::services().reviewMode).value_or(false);
    m_box = boxFor(review, Settings::W.get(), Settings::H.get());
    // On a small screen the popup takes its parent's full size; before it has a parent it keeps
    // the fixed box.
    if (m_box.mobile && m_layer) {
        setImplicitWidth(m_layer->width());
        setImplicitHeight(m_layer->height());
    } else {
        setImplicitWidth(m_box.w);
        setImplicitHeight(m_box.h);
    }
    emit layoutChanged();
    GASender::trackEnhancedEcommerceVipImpressions(reason());
}

void PopupBuyVIP::skinReady()
{
    PopUpSkinnable::skinReady();
    // The content is made once, even if the skin becomes ready again.
    if (!m_content)
        m_content = makeContent(kContent);
}

void PopupBuyVIP::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUpSkinnable::itemChange(change, data);
    if (change != ItemParentHasChanged)
        return;
    // The old parent's signals are cut first, or its size changes would go on resizing a popup
    // that has left it.
    if (m_layer)
        disconnect(m_layer, nullptr, this, nullptr);
    m_layer = data.item;
    if (m_layer) {
        connect(m_layer, &QQuickItem::widthChanged, this, &PopupBuyVIP::resize);
        connect(m_layer, &QQuickItem::heightChanged, this, &PopupBuyVIP::resize);
        resize();
    }
}

} // namespace lumo
