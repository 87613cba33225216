/*
 * Runs the sticker picker: it reads the pack table from the settings, makes a tab and a page of
 * tiles for each visible pack, and sends, sells or refuses a sticker when it is pressed. A press
 * on a tile travels as a signal from tile to page to picker, which then asks the installed
 * services whether the user is signed in and where the sticker goes. The services, the user's
 * counts and the type on show sit in one shared state, so they outlast a single picker. Services
 * must be installed before a press can do anything, and a picker fills itself when it first gets a
 * parent item.
 */
#include "module/chat/stickers/PopUpStickers.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapImageWithLoader.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"

#include <cmath>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickPaintedItem>

namespace lumo {

namespace {

const QUrl kTileSkin(QStringLiteral("qrc:/Lumo/Chat/skins/StickerItemSkin.qml"));
const QUrl kPageSkin(QStringLiteral("qrc:/Lumo/Chat/skins/PageStickersSkin.qml"));
constexpr int kCrossWidth = 46;
constexpr double kSwipeMin = 60; // points a finger travels before it counts as a swipe

// One copy for the whole class. Since reset() assigns a fresh State, whatever is added here goes
// back to its default there too.
struct State {
    StickerServices services;
    QVariantMap stickers;
    QString currentType = PopUpStickers::DEFAULT_TYPE;
    int numOfCurrent = 0;
};

State& st()
{
    // Built on the first call, so it exists no matter which static initialiser or method asks
    // first.
    static State s;
    return s;
}

const ModuleReset kReset(ResetOrder::ChatScreen, &PopUpStickers::reset);

// Tells a pack that is missing, or whose value is not a map, apart from one with an empty map: the
// former gives nothing, the latter an empty entry. isSticker relies on this to recognise a pack by
// its name alone.
std::optional<QVariantMap> packEntry(const QString& pack)
{
    const QVariantMap& table = Settings::stickersPacks.get();
    const auto it = table.constFind(pack);
    if (it == table.constEnd() || it->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return it->toMap();
}

// An entry without a price counts as paid.
bool freeEntry(const QVariantMap& entry)
{
    const auto price = entry.constFind(QStringLiteral("price"));
    if (price == entry.constEnd())
        return false;
    // A price that cannot be read as a number leaves ok false and so counts as paid, while both
    // the number 0 and the text "0" count as free.
    bool ok = false;
    const double v = price->toDouble(&ok);
    return ok && v == 0;
}

// A pack is hidden only by an explicit false value; an entry that says nothing about it is shown.
bool visibleEntry(const QVariantMap& entry)
{
    const auto v = entry.constFind(QStringLiteral("visible"));
    return v == entry.constEnd() || v->toBool();
}

// Gives 0 for a missing or unreadable price as well, so a 0 from here does not mean the pack is
// free; freeEntry decides that.
int priceOf(const QVariantMap& entry)
{
    return entry.value(QStringLiteral("price")).toInt();
}

// Without an installed hook the answer is false, which sends purchases and stickers to the login
// hooks.
bool signedIn()
{
    return runHook(st().services.signedIn).value_or(false);
}

// The close cross at the end of the bar.
class Cross : public QQuickPaintedItem {
public:
    explicit Cross(QQuickItem* parent) : QQuickPaintedItem(parent)
    {
        setObjectName(QStringLiteral("crossLabel"));
        setAcceptedMouseButtons(Qt::LeftButton);
        setCursor(QCursor(Qt::PointingHandCursor));
    }
    void paint(QPainter* p) override
    {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(QColor(0xFFFFFF), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = boundingRect().center();
        const double r = 7;
        // Two strokes reaching 7 points each way from the centre, so the cross is 14 points wide
        // whatever size the item has.
        p->drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p->drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    }

protected:
    // The press must be accepted, or Qt would not deliver the matching release to this item.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release outside the cross cancels the press, so the user can still slide off it.
        if (contains(e->position()))
            PopUper::close();
    }
};

} // namespace

// ---- tab

PopUpStickersTab::PopUpStickersTab(const QString& type, const QString& iconURL, QQuickItem* parent)
    : GroupFilled(parent), m_type(type), m_iconUrl(iconURL), m_icon(new BitmapImageWithLoader(this))
{
    setObjectName(QStringLiteral("tab_") + type);
    setTopLeftRadius(3);
    setTopRightRadius(3);
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::PointingHandCursor));
    m_icon->setUrl(iconURL);
    restyle();
}

// The early return keeps lookChanged to real changes, although setType calls this on each tab at
// every switch.
void PopUpStickersTab::setSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    restyle();
}

void PopUpStickersTab::setOver(bool on)
{
    if (on == m_over)
        return;
    m_over = on;
    restyle();
}

// Selected wins over the pointer: the tab stays joined to its page.
unsigned PopUpStickersTab::lookColor() const
{
    return m_selected ? SELECTED : m_over ? OVER : NORMAL;
}

// One signal serves both the selected and the over property, so it must follow a change of either.
void PopUpStickersTab::restyle()
{
    setColor(lookColor());
    emit lookChanged();
}

// The tab reports on the press, not the release, and leaves its own selected state alone; the
// picker sets that through setType.
void PopUpStickersTab::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit pressed(m_type);
}

void PopUpStickersTab::hoverEnterEvent(QHoverEvent* event)
{
    setOver(true);
    GroupFilled::hoverEnterEvent(event);
}

void PopUpStickersTab::hoverLeaveEvent(QHoverEvent* event)
{
    setOver(false);
    GroupFilled::hoverLeaveEvent(event);
}

void PopUpStickersTab::geometryChange(const QRectF& now, const QRectF& before)
{
    GroupFilled::geometryChange(now, before);
    // Leaves 6 points around the icon on the shorter side: a tab of 58 by 42 gets a 30 point icon
    // at (14, 6). The lower bound of 0 covers sizes under 12, such as before the first layout.
    const double side = std::max(0.0, std::min(now.width(), now.height()) - 12);
    m_icon->setSize(QSizeF(side, side));
    m_icon->setPosition(QPointF((now.width() - side) / 2, (now.height() - side) / 2));
}

// ---- tile

StickerItem::StickerItem(const QString& code, const QString& pack, QQuickItem* parent)
    : SkinnableComponent(parent), m_code(code), m_pack(pack)
{
    setObjectName(QStringLiteral("sticker_") + code);
}

QString StickerItem::pictureUrl() const
{
    return BitmapLoaderManager::getSickerURL(m_code);
}

void StickerItem::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &StickerItem::hoveredChanged);
}

void StickerItem::clicked()
{
    emit tapped(m_code, m_pack);
}

QUrl StickerItem::defaultSkinUrl() const
{
    return kTileSkin;
}

// ---- page

std::optional<PageStickers::Cells> PageStickers::cellSize(double pageWidth, double pageHeight,
                                                          int tiles, int least, double tall)
{
    Cells c;
    c.w = int(pageWidth - 32);
    c.h = int(pageHeight - 32);
    // Reckoning with at least `least` tiles keeps a small pack from getting huge cells.
    const int n = std::max(tiles, least);
    if (c.w <= 0 || c.h <= 0 || n <= 0)
        return std::nullopt;
    // Takes the side of a square with an equal share of the area, shrunk by a tenth to leave slack
    // for whole columns. A page of 440 by 384 with 20 tiles gives an area of 408 by 352, a root of
    // 84.7 and a side of 76.
    c.side = int(std::sqrt(double(c.w) * c.h / n) * 0.9);
    if (c.side <= 0)
        return std::nullopt;
    c.columns = c.w / c.side;
    if (c.columns <= 0)
        return std::nullopt;
    // Rounds up so that a last, partly filled row counts. With a side of 76, a width of 408 holds
    // 5 columns and 20 tiles need 4 rows; the columns then stretch to 81.6, and the rows take 88,
    // below the cap of 106.08.
    c.rows = (n + c.columns - 1) / c.columns;
    c.columnWidth = double(c.w) / c.columns;
    c.rowHeight = std::min(double(c.h) / c.rows, c.columnWidth * tall);
    return c;
}

// The count is copied once, here. A pack missing from the table still gives a page, with no tiles,
// a price of 0 and not free.
PageStickers::PageStickers(const QString& pack, QQuickItem* parent)
    : SkinnableComponent(parent), m_pack(pack), m_num(PopUpStickers::countOf(pack))
{
    setObjectName(QStringLiteral("page_") + pack);
    const auto entry = packEntry(pack);
    if (entry) {
        m_price = visibleEntry(*entry) ? priceOf(*entry) : 0;
        m_free = freeEntry(*entry);
        for (const QVariant& code : entry->value(QStringLiteral("images")).toList()) {
            const QString text = code.toString();
            if (text.isEmpty())
                continue;
            // The page stays the tile's owner even after skinReady moves the tile into the grid,
            // because only the visual parent changes there.
            auto* tile = new StickerItem(text, pack, this);
            connect(tile, &StickerItem::tapped, this, &PageStickers::stickerPressed);
            m_tiles.append(tile);
        }
    }
}

QString PageStickers::packName() const
{
    return Str::getBase(m_pack);
}

// Leaves out tiles that were destroyed, whose guarded pointers have turned null.
QList<StickerItem*> PageStickers::tiles() const
{
    QList<StickerItem*> out;
    for (const auto& t : m_tiles)
        if (t)
            out.append(t);
    return out;
}

QString PageStickers::str(const QString& key) const
{
    return Str::getBase(key);
}

void PageStickers::buyClicked()
{
    // Raises only this page's own number on success. The shared counts, which mayUse reads, change
    // through setStickers alone.
    const StickerServices& s = PopUpStickers::services();
    if (!signedIn()) {
        runHook(s.showLogin);
        return;
    }
    // Counted only once the purchase went out; the server's counts follow in its reply.
    if (runHook(s.buy, m_pack, m_price).value_or(false)) {
        m_num += BOUGHT;
        emit myNumStickersChanged();
    }
}

QQuickItem* PageStickers::grid() const
{
    return part(QStringLiteral("tileGroup"));
}

void PageStickers::skinReady()
{
    // The base class goes first, and only then is the grid looked up among the skin's parts.
    // Without a grid the tiles stay directly on the page and are laid out over its full size.
    SkinnableComponent::skinReady();
    if (QQuickItem* g = grid()) {
        for (const auto& t : m_tiles)
            if (t)
                t->setParentItem(g);
        // The grid can change size after the page has, so its own changes must trigger a layout
        // too.
        connect(g, &QQuickItem::widthChanged, this, &PageStickers::resizeItems);
        connect(g, &QQuickItem::heightChanged, this, &PageStickers::resizeItems);
    }
    resizeItems();
}

void PageStickers::geometryChange(const QRectF& now, const QRectF& before)
{
    SkinnableComponent::geometryChange(now, before);
    resizeItems();
}

void PageStickers::resizeItems()
{
    QQuickItem* g = grid();
    const QSizeF area = g ? g->size() : size();
    // When the area is too small for a cell, the last good cells are kept; before there are any, a
    // single column of MIN_SIDE cells stands in. Either way the column count is above 0, which the
    // division and remainder below need.
    if (const auto c = cellSize(area.width(), area.height(), int(m_tiles.size())))
        m_cells = *c;
    else if (m_cells.columns == 0)
        m_cells = {0, 0, MIN_SIDE, 1, 1, double(MIN_SIDE), double(MIN_SIDE)};
    // Right to left, the first sticker takes the right-hand corner.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // Counts live tiles only, so a destroyed one leaves no gap.
    int k = 0;
    for (const auto& t : m_tiles) {
        if (!t)
            continue;
        const double x = (k % m_cells.columns) * m_cells.columnWidth;
        // The 16 is half of the 32 that cellSize takes off each dimension. With an area 440 wide
        // and columns of 81.6, the first tile starts at 16, or at 342.4 from right to left.
        t->setPosition(QPointF(rtl ? area.width() - 16 - x - m_cells.columnWidth : 16 + x,
                               16 + (k / m_cells.columns) * m_cells.rowHeight));
        t->setSize(QSizeF(m_cells.columnWidth, m_cells.rowHeight));
        ++k;
    }
}

QUrl PageStickers::defaultSkinUrl() const
{
    return kPageSkin;
}

// ---- picker: class-wide state

void PopUpStickers::installServices(StickerServices services)
{
    st().services = std::move(services);
}

void PopUpStickers::installOpener()
{
    NavigationLogic::setStickersMaker([](const QString& type) -> IPopUp* {
        auto* picker = new PopUpStickers;
        // Set before the picker is returned, since build() picks the visible page from it. An
        // empty type keeps the page that was last on show.
        if (!type.isEmpty())
            setCurrentType(type);
        return picker;
    });
}

const StickerServices& PopUpStickers::services()
{
    return st().services;
}

StickersNotifier* PopUpStickers::notifier()
{
    // Not part of State, so connections to it survive reset(), which itself emits nothing.
    static auto* n = new StickersNotifier;
    return n;
}

bool PopUpStickers::isSticker(const QString& text)
{
    if (text.isEmpty() || text.front() == u' ' || text.size() > MAX_CODE)
        return false;
    // The first underscore ends the pack name: "cats_big_1" is looked up as "cats". A pack whose
    // own name holds an underscore is therefore never matched, and the text after the underscore
    // is not examined.
    const qsizetype cut = text.indexOf(u'_');
    if (cut < 0)
        return false;
    return packEntry(text.left(cut)).has_value();
}

bool PopUpStickers::isOwnSticker(const QString& text)
{
    // Cuts at the first underscore, as isSticker does, so both tests speak of the same pack.
    return isSticker(text) && mayUse(text.section(u'_', 0, 0));
}

bool PopUpStickers::isFreePack(const QString& pack)
{
    const auto entry = packEntry(pack);
    return entry && freeEntry(*entry);
}

bool PopUpStickers::mayUse(const QString& pack)
{
    return isFreePack(pack) || countOf(pack) > 0;
}

const QVariantMap& PopUpStickers::stickers()
{
    return st().stickers;
}

void PopUpStickers::setStickers(const QVariantMap& counts)
{
    // The new counts and the current number are both stored before any signal, so a listener that
    // reads them back sees the new values.
    st().stickers = counts;
    const int now = countOf(st().currentType);
    const bool changed = now != st().numOfCurrent;
    st().numOfCurrent = now;
    emit notifier()->stickersChanged();
    if (changed)
        emit notifier()->numOfCurrentStickerChanged(now);
}

int PopUpStickers::countOf(const QString& pack)
{
    return st().stickers.value(pack).toInt();
}

int PopUpStickers::numOfCurrentSticker()
{
    return st().numOfCurrent;
}

const QString& PopUpStickers::currentType()
{
    return st().currentType;
}

void PopUpStickers::setCurrentType(const QString& type)
{
    st().currentType = type;
}

QString PopUpStickers::stuffUrl(const QString& pack)
{
    return BitmapLoaderManager::getStuffURL(pack);
}

void PopUpStickers::reset()
{
    // Drops the installed services along with the counts and the type, so installServices has to
    // run again before stickers can be sent.
    st() = State{};
}

// ---- picker

PopUpStickers::PopUpStickers(QQuickItem* parent) : PopUp(parent)
{
    setColor(BACKGROUND);
    setAllRadius(4);
    setScreenNameP(QStringLiteral("stickers"));
    // Without this, childMouseEventFilter is not called and a swipe that begins on a tile or tab
    // goes unseen.
    setFiltersChildMouseEvents(true);
    m_bar = new GroupFilled(this);
    m_bar->setObjectName(QStringLiteral("tabsGroup"));
    m_bar->setColor(BAR);
    m_bar->setTopLeftRadius(4);
    m_bar->setTopRightRadius(4);
    m_cross = new Cross(m_bar);
    // Setting the implicit size can call geometryChange at once, which lays out the bar and the
    // cross, so both must exist by now.
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
}

void PopUpStickers::setToUid(const QString& uid)
{
    if (uid == m_toUid)
        return;
    m_toUid = uid;
    // Before build() there is no cards page yet; build() hands it the stored uid.
    if (m_cards)
        m_cards->setToUid(uid);
    emit toUidChanged();
}

void PopUpStickers::addTab(PopUpStickersTab* tab, bool leading)
{
    connect(tab, &PopUpStickersTab::pressed, this, [this](const QString& type) {
        // A tab answers only while this picker is the top screen or there is none, so a press is
        // ignored under another popup.
        IPopUp* top = PopUper::currentScreen();
        if (!top || top->popupItem() == this)
            setType(type);
    });
    // Prepending turns the order of the free packs around: with a free, b paid and c free, the bar
    // reads c, a, b. m_tabs stays in table order to match m_types.
    if (leading)
        m_barTabs.prepend(tab);
    else
        m_barTabs.append(tab);
    m_tabs.append(tab);
}

void PopUpStickers::build()
{
    if (m_built)
        return;
    // Set before the work starts, so that a further call, such as a later change of parent, adds
    // no second set of tabs.
    m_built = true;
    const QString& current = currentType();
    // A map keeps its packs by name, which is the table's order here.
    const QVariantMap& table = Settings::stickersPacks.get();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = it->toMap();
        if (!visibleEntry(entry))
            continue;
        const QString pack = it.key();
        auto* tab = new PopUpStickersTab(pack, stuffUrl(pack), m_bar);
        auto* page = new PageStickers(pack);
        page->setParent(this);
        page->setParentItem(this);
        connect(page, &PageStickers::stickerPressed, this, &PopUpStickers::stickerPressed);
        tab->setSelected(pack == current);
        page->setVisible(pack == current);
        // m_pages, m_types and m_tabs must grow together, one entry each per tab, because tabOf,
        // pageOf and setType use one index for all three.
        m_pages.append(page);
        m_types.append(pack);
        addTab(tab, freeEntry(entry));
    }
    if (m_showCards) {
        auto* tab = new PopUpStickersTab(CARDS, BitmapLoaderManager::getCardURL(4), m_bar);
        m_cards = new PageCards;
        m_cards->setParent(this);
        m_cards->setParentItem(this);
        m_cards->setToUid(m_toUid);
        // Made in code, it gets no completion of its own to fill it.
        m_cards->reload();
        tab->setSelected(current == CARDS);
        m_cards->setVisible(current == CARDS);
        m_pages.append(m_cards);
        m_types.append(CARDS);
        addTab(tab, false);
    }
    // The picker may already have its size, in which case no geometry change would follow to place
    // the new items.
    layoutBar();
    layoutPages();
}

QStringList PopUpStickers::tabOrder() const
{
    QStringList out;
    for (PopUpStickersTab* t : m_barTabs)
        out.append(t->stickersPackType());
    return out;
}

PopUpStickersTab* PopUpStickers::tabOf(const QString& type) const
{
    const qsizetype i = m_types.indexOf(type);
    return i < 0 ? nullptr : m_tabs.at(i);
}

PageStickers* PopUpStickers::pageOf(const QString& pack) const
{
    const qsizetype i = m_types.indexOf(pack);
    // The cast gives null when the page at that index is not a pack page.
    return i < 0 ? nullptr : qobject_cast<PageStickers*>(m_pages.at(i));
}

void PopUpStickers::setType(const QString& type)
{
    setCurrentType(type);
    for (qsizetype i = 0; i < m_types.size(); ++i) {
        const bool on = m_types.at(i) == type;
        m_tabs.at(i)->setSelected(on);
        m_pages.at(i)->setVisible(on);
    }
    layoutPages();
    emit typeChanged();
}

void PopUpStickers::swipe(int dx)
{
    const qsizetype n = m_types.size();
    const qsizetype i = m_types.indexOf(currentType());
    if (dx == 0 || n == 0 || i < 0)
        return;
    const int step = dx > 0 ? 1 : -1;
    // Moving right shows the previous type and moving left the next, wrapping at both ends in the
    // order of m_types, not of the bar. The added n keeps the remainder from going negative: with
    // 5 types, going back from 0 gives (-1 + 5) % 5 = 4.
    setType(m_types.at(((i - step) % n + n) % n));
}

void PopUpStickers::stickerPressed(const QString& code, const QString& pack)
{
    // Three outcomes: a guest gets the login hook, a usable pack closes the picker and sends the
    // code, and a pack neither free nor held shows a banner while the picker stays open.
    const StickerServices& s = services();
    if (!signedIn()) {
        runHook(s.showLogInForGuest);
        return;
    }
    if (mayUse(pack)) {
        PopUper::close();
        // A private dialog open in the menu layer takes it before the public chat.
        if (!runHook(s.sendToDialog, code).value_or(false))
            runHook(s.sendToChat, code);
        GASender::trackEvent(QStringLiteral("stickers"), QStringLiteral("send"), code);
        return;
    }
    UpMessageImage image;
    // Only a cached icon: the banner never starts a load.
    if (const QImage icon = BitmapLoaderManager::getCashed(stuffUrl(pack)); !icon.isNull())
        image = icon;
    UpMessager::show(Str::getBase(QStringLiteral("need_to_buy_stickers_body"), Str::getBase(pack)),
                     std::nullopt, {}, image);
}

void PopUpStickers::layoutBar()
{
    const double h = BAR_HEIGHT;
    m_bar->setPosition(QPointF(0, 0));
    m_bar->setSize(QSizeF(width(), h));
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const double w = width();
    double x = 0;
    for (PopUpStickersTab* t : m_barTabs) {
        // Tabs start 4 points down and end flush with the bar's lower edge, touching the page.
        // They advance by 60: at a width of 440 the first two sit at 0 and 60, or at 382 and 322
        // from right to left.
        t->setSize(QSizeF(TAB_WIDTH, h - 4));
        t->setPosition(QPointF(rtl ? w - x - TAB_WIDTH : x, 4));
        x += TAB_WIDTH + 2;
    }
    m_cross->setSize(QSizeF(kCrossWidth, h));
    m_cross->setPosition(QPointF(rtl ? 0 : w - kCrossWidth, 0));
}

void PopUpStickers::layoutPages()
{
    for (QQuickItem* page : m_pages) {
        page->setPosition(QPointF(0, BAR_HEIGHT));
        page->setSize(QSizeF(width(), std::max(0.0, height() - BAR_HEIGHT)));
    }
}

// A change to no parent does not build. A parent passed to the constructor does not arrive here
// either, since virtual calls made by a base constructor do not reach this class.
void PopUpStickers::itemChange(ItemChange change, const ItemChangeData& data)
{
    // Built when shown, after the opener has set the page and the target.
    if (change == ItemParentHasChanged && data.item)
        build();
    PopUp::itemChange(change, data);
}

void PopUpStickers::geometryChange(const QRectF& now, const QRectF& before)
{
    PopUp::geometryChange(now, before);
    layoutBar();
    layoutPages();
}

bool PopUpStickers::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    (void)item;
    // Returning true stops the release before it gets to the child, so a swipe that ends on a tile
    // does not also click it.
    return trackSwipe(event);
}

void PopUpStickers::mousePressEvent(QMouseEvent* event)
{
    trackSwipe(event);
    PopUp::mousePressEvent(event);
}

void PopUpStickers::mouseReleaseEvent(QMouseEvent* event)
{
    trackSwipe(event);
    event->accept();
}

bool PopUpStickers::trackSwipe(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Scene coordinates, because press and release may come through different items, each with
        // its own local origin.
        m_pressAt = static_cast<QMouseEvent*>(event)->scenePosition();
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressAt) {
        const QPointF d = static_cast<QMouseEvent*>(event)->scenePosition() - *m_pressAt;
        // Cleared on the first release seen, so the same release passed on to mouseReleaseEvent
        // cannot swipe twice. The drag must also be more than twice as wide as it is high: 70
        // across and 30 down counts, 70 across and 35 down does not.
        m_pressAt.reset();
        // Consumed here: a swipe goes no further up and presses nothing.
        if (std::abs(d.x()) >= kSwipeMin && std::abs(d.x()) > 2 * std::abs(d.y())) {
            swipe(d.x() > 0 ? 1 : -1);
            return true;
        }
    }
    return false;
}

} // namespace lumo
