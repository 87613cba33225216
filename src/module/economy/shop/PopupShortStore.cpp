/*
 * Fills one popup with shop tiles for the state it is in. Entering a state, a ready skin, a new
 * parent and a parent size change all lead to goResize, which picks the records, computes the
 * layout, refills the tiles if the records changed and then emits layoutChanged. The effects
 * target and the price list live in one static State shared by all these popups, so they outlast
 * each popup until resetShop clears them.
 */
#include "PopupShortStore.h"

#include "BuyCoins.h"
#include "CoinsPack.h"
#include "PopupBuyVIP.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/GASender.h"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {
const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/PopupShortStoreSkin.qml"));
const QString kStickers = QStringLiteral("stickers");
const QString kEffects = QStringLiteral("effects");
const QString kAllShop = QStringLiteral("allShop");
// The screen-history type of the coins shop (ScreenHistory::COINS).
const QString kCoins = QStringLiteral("coins");

struct State {
    UserPtr user;
    QVariantList prices;
    QVariantList stickers; // nothing fills it
};
// Built on first use, so it does not depend on the order in which static objects are initialised.
State& st()
{
    static State s;
    return s;
}
void resetShop()
{
    st() = {};
}
const ModuleReset registered{ResetOrder::ChatScreen, &resetShop};
} // namespace

PopupShortStore::PopupShortStore(QQuickItem* parent) : PopUpSkinnable(parent)
{
    declareState(kStickers);
    declareState(kEffects, {QStringLiteral("shop")});
    declareState(kAllShop, {QStringLiteral("shop")});
    setNeedAuth(false);
    // The narrow grid is laid out for the popup's width less 16 on each side.
    for (const char* side : {"paddingLeftMobile", "paddingRightMobile"})
        setProperty(side, 16);
    // goResize sets the title again, so it follows later state changes.
    setTitle(heading());
    setCurrentState(kStickers);
}

PopupShortStore::~PopupShortStore()
{
    // The tiles and content go before the host their bindings read.
    for (const auto& tile : m_tiles)
        delete tile.data();
    delete m_content.data();
}

const UserPtr& PopupShortStore::user()
{
    return st().user;
}

void PopupShortStore::setUser(UserPtr user)
{
    st().user = std::move(user);
}

const QVariantList& PopupShortStore::pricesArList()
{
    return st().prices;
}

const QVariantList& PopupShortStore::stickerArList()
{
    return st().stickers;
}

void PopupShortStore::installMakers()
{
    PopUper::setShopMakers(
        {.coins = [](const QString& reason) -> IPopUp* { return makeCoinsShop(reason); },
         .vip = [](const QString& reason) -> IPopUp* {
             auto* vip = new PopupBuyVIP;
             vip->setMetaData({{QStringLiteral("reason"), reason}});
             return vip;
         }});
}

PopupShortStore* PopupShortStore::makeCoinsShop(const QString& reason)
{
    auto* shop = new PopupShortStore;
    shop->setScreenNameP(kCoins);
    // The reason goes in before the state, because entering allShop runs goResize, which reports
    // that reason to analytics.
    shop->setMetaData({{QStringLiteral("reason"), reason}});
    shop->setCurrentState(kAllShop);
    return shop;
}

void PopupShortStore::showEffectsShop(UserPtr target)
{
    // The target is kept in the shared state, not in the popup, so a second call also changes what
    // user() returns for an effects shop that is still open.
    setUser(std::move(target));
    auto* shop = new PopupShortStore;
    shop->setCurrentState(kEffects);
    PopUper::show(shop);
}

QVariantList PopupShortStore::coinsShopList()
{
    // The VIP tile leads also for a user who has VIP already.
    return BuyCoins::packagesLocal() + BuyCoins::coinsPacks();
}

ShopLayout PopupShortStore::layoutFor(const QString& state, int tiles, int screenW, double popupW,
                                      const ShopLayout& before)
{
    // Stickers sets no box of its own and keeps the one passed in. In allShop, 6 tiles give 510 by
    // 492 with three to a row, and 8 give 666 by 492 with four; a ninth starts a third row, hence
    // the height of 702.
    ShopLayout l = before;
    if (state == kEffects) {
        l.bgrW = 510;
        l.bgrH = 410;
        l.req = 3;
        l.num = tiles;
    } else if (state == kAllShop) {
        l.num = tiles;
        if (tiles < 7) {
            l.bgrW = 510;
            l.bgrH = 492;
            l.req = 3;
        } else {
            l.bgrW = 666;
            l.bgrH = tiles == 9 ? 702 : 492;
            l.req = 4;
        }
    }
    if (l.num == 1)
        l.req = 1;
    // A 510 box turns mobile on screens under 810 wide, a 666 box under 966.
    l.mobile = screenW < l.bgrW + NARROW_MARGIN;
    if (l.mobile && state == kStickers) {
        l.columns = 1;
        l.columnWidth = TILE_WIDTH;
    } else if (l.mobile) {
        // The 32 is the two side paddings of 16 set in the constructor. A popup 360 wide leaves
        // 328, which holds two steps of 156, and each column becomes (328 - 8) / 2 = 160. At 300
        // wide only one step fits, but the minimum of two columns holds and they shrink to 130.
        const double usable = popupW - 32;
        l.columns = std::max(int(std::floor(usable / (TILE_WIDTH + GAP))), 2);
        l.columnWidth = int(std::lround((usable - (l.columns - 1) * GAP) / l.columns));
        l.req = l.columns;
    } else {
        l.columnWidth = TILE_WIDTH;
        l.columns = l.req;
    }
    // Effects get square cells.
    l.rowHeight = state == kEffects ? l.columnWidth : 0;
    return l;
}

QString PopupShortStore::heading() const
{
    if (currentState() == kAllShop)
        return Str::getBase(QStringLiteral("drawer_shop"));
    if (currentState() == kEffects)
        return Str::getBase(QStringLiteral("effects_shop_title"));
    return Str::getBase(QStringLiteral("stickers_shop_title"));
}

QList<CoinsPack*> PopupShortStore::tiles() const
{
    QList<CoinsPack*> out;
    for (const auto& t : m_tiles)
        if (t)
            out.append(t);
    return out;
}

double PopupShortStore::popupWidth() const
{
    // Until the popup has a parent, its own width stands in.
    return m_layer ? m_layer->width() : width();
}

void PopupShortStore::goResize()
{
    const QString state = currentState();
    QVariantList records;
    if (state == kAllShop) {
        st().prices = coinsShopList();
        records = st().prices;
    } else if (state == kEffects) {
        records = ActionEffects::effectsCostArraylist();
    } else {
        records = st().stickers;
    }
    // The current layout is passed back in as the starting point, which is how stickers keeps the
    // box of the state before it.
    m_layout = layoutFor(state, int(records.size()), Settings::W.get(), popupWidth(), m_layout);
    if (m_layout.mobile && m_layer) {
        setImplicitWidth(m_layer->width());
        setImplicitHeight(m_layer->height());
    } else {
        setImplicitWidth(m_layout.bgrW);
        setImplicitHeight(m_layout.bgrH);
    }
    setTitle(heading());
    // A plain size change leaves the records equal, so the tiles are not handed the same data
    // again.
    if (records != m_shown)
        fillTiles(records);
    emit layoutChanged();
    if (state == kAllShop)
        GASender::trackEnhancedEcommerceCoinsImpressions(reason());
}

void PopupShortStore::fillTiles(const QVariantList& records)
{
    // Going from 9 records to 6 deletes the last three tiles and gives the other six new data.
    m_shown = records;
    // A list reuses its tiles and hands each a new record.
    while (m_tiles.size() > records.size())
        delete m_tiles.takeLast().data();
    // Before the content is loaded there is no grid; tiles are still made and filled, and
    // skinReady places them later.
    QQuickItem* grid =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("buyingList")) : nullptr;
    static const auto make = CoinsPack::factory();
    while (m_tiles.size() < records.size()) {
        CoinsPack* tile = make();
        // This sets the owner only; the item parent, which decides where the tile is drawn, is the
        // grid set below.
        tile->setParent(this);
        m_tiles.append(tile);
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        m_tiles[i]->setData(records[i].toMap());
        if (grid)
            m_tiles[i]->setParentItem(grid);
    }
}

void PopupShortStore::stateEntered(const QString& state)
{
    PopUpSkinnable::stateEntered(state);
    goResize();
}

void PopupShortStore::skinReady()
{
    PopUpSkinnable::skinReady();
    if (!m_content)
        m_content = makeContent(kContent);
    QQuickItem* grid =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("buyingList")) : nullptr;
    // Tiles made before the grid existed are attached here. The goResize call below would not do
    // it, since it skips fillTiles when the records are unchanged.
    if (grid)
        for (const auto& t : m_tiles)
            if (t)
                t->setParentItem(grid);
    goResize();
}

void PopupShortStore::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUpSkinnable::itemChange(change, data);
    if (change != ItemParentHasChanged)
        return;
    // Only the two size connections are dropped. On the first call the handles are still empty,
    // and disconnecting them does nothing.
    disconnect(m_layerW);
    disconnect(m_layerH);
    m_layer = data.item;
    if (m_layer) {
        m_layerW = connect(m_layer, &QQuickItem::widthChanged, this, &PopupShortStore::goResize);
        m_layerH = connect(m_layer, &QQuickItem::heightChanged, this, &PopupShortStore::goResize);
        goResize();
    }
}

} // namespace lumo
