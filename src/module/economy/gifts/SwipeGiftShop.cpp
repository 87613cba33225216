/*
 * Keeps the gift catalogue, the gift sets and their pictures in one shared registry, and builds
 * the shop sheet and its tiles from it. Sets handed to loadSets or fetched by it pass through
 * applySets, which rebuilds the set table and asks for the pictures still missing. As pictures
 * settle, their callbacks store them and call updateState on the top sheet. The shop makes its
 * tiles once, when every picture has settled, and placeTiles joins them to the skin in whichever
 * order the two arrive. A generation number voids answers asked for before a reset or language
 * change.
 */
#include "module/economy/gifts/SwipeGiftShop.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeMenuGiftSet.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/lang/TimeUtils.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/utils/JSONAPI.h"
#include "platform/time/Clock.h"
#include "platform/time/Random.h"

#include <QCursor>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

const QUrl kTileSkin(QStringLiteral("qrc:/Lumo/Economy/skins/SetPreviewSkin.qml"));
const QUrl kShopContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeGiftShopSkin.qml"));

struct Registry {
    QVariantMap presents;
    // Empty until the first load, which is not the same as a load that brought no enabled set:
    // applySets needs the difference to tell a first load from a later one.
    std::optional<QMap<QString, SetData>> setInfo;
    // The sets as they were received, disabled ones included, kept so that languageChanged can
    // apply them again without a fetch.
    std::optional<QVariantMap> loadedSets;
    // A key here means the picture has settled, even when the picture is null; a missing key means
    // it has not. The same holds for setPreview.
    QHash<QString, QImage> setImages;
    QHash<QString, QImage> setPreview;
    // Answers of pictures asked in another language go nowhere.
    quint64 generation = 0;
    int bundleReloads = 0;
};

Registry& reg()
{
    static Registry r;
    return r;
}

// Takes the low 24 bits as RGB and always gives an opaque colour: 0xFF336699 and 0x336699 come out
// the same. No value at all gives transparent.
QColor colour(const std::optional<qint64>& c)
{
    if (!c)
        return Qt::transparent;
    return QColor::fromRgb(QRgb(*c) & 0xFFFFFF);
}

// The top sheet of the menu layer, when it is of that class.
template <typename T> T* topSheet()
{
    SwipeMenuContainer* layer = PopUper::menuLayer();
    return layer ? qobject_cast<T*>(layer->currentMenu()) : nullptr;
}

// Replaces the set table as a whole, so a set that is disabled or absent in the new data
// disappears from it. Pictures already settled are kept and not asked for again.
void applySets(const QVariantMap& sets)
{
    Registry& r = reg();
    // A copy, since setInfo is overwritten below while the comparison needs the old table.
    const std::optional<QMap<QString, SetData>> previous = r.setInfo;
    QMap<QString, SetData> info;
    bool newSet = false;
    const QString lang = LumoPreloader::DFLT_LANG();
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        const SetData set = SetData::fromServer(it.key(), it->toMap());
        if (!set.enabled())
            continue;
        info.insert(set.setId, set);
        // On a first load there is no previous table, so nothing counts as new. With {a} before
        // and {a, b} now, b does; so does a set that was disabled before, because the table holds
        // enabled sets only.
        if (previous && !previous->contains(set.setId))
            newSet = true;
        // Captured by value, so the callbacks compare the generation of the request with the one
        // current when the picture arrives.
        const quint64 gen = r.generation;
        const QString id = set.setId;
        if (!r.setImages.contains(id))
            BitmapLoaderManager::load(
                gifts::bannerUrl(id, lang),
                [gen, id](const QImage& picture, const QString&) {
                    if (gen != reg().generation)
                        return;
                    // Stored before the signal and the updateState calls, because both sheets look
                    // the picture up in the registry to decide whether they can leave "loading".
                    reg().setImages.insert(id, picture);
                    emit SwipeGiftShop::notifier()->bannerSettled(id);
                    if (auto* sheet = topSheet<SwipeMenuGiftSet>())
                        sheet->updateState();
                    else if (auto* shop = topSheet<SwipeGiftShop>())
                        shop->updateState();
                },
                false, id);
        if (!r.setPreview.contains(id))
            BitmapLoaderManager::load(
                gifts::coverUrl(id, lang),
                [gen, id](const QImage& picture, const QString&) {
                    if (gen != reg().generation)
                        return;
                    reg().setPreview.insert(id, picture);
                    emit SwipeGiftShop::notifier()->coverSettled(id);
                    // Covers matter to the shop alone; the set sheet waits for its banner, so it
                    // is not called here.
                    if (auto* shop = topSheet<SwipeGiftShop>())
                        shop->updateState();
                },
                false, id);
    }
    r.setInfo = info;
    // A new set brings its resources with the bundles.
    if (newSet && r.loadedSets) {
        ++r.bundleReloads;
        // English closes the chain as the fallback and is not listed twice: "de" gives {de, en},
        // "en" gives {en}.
        const QStringList chain = lang == QLatin1String("en")
                                      ? QStringList{lang}
                                      : QStringList{lang, QStringLiteral("en")};
        LumoPreloader::jsonResourceLoader().load(chain);
    }
    r.loadedSets = sets;
}

} // namespace

// ---- the catalogue and the sets ----

GiftShopNotifier* SwipeGiftShop::notifier()
{
    static GiftShopNotifier n;
    return &n;
}

const QVariantMap& SwipeGiftShop::presentsObj()
{
    return reg().presents;
}

void SwipeGiftShop::setPresentsData(const QVariantMap& presents)
{
    QVariantMap stamped;
    for (auto it = presents.cbegin(); it != presents.cend(); ++it) {
        // A value that is not a map turns into an empty one, so such an entry ends up with just
        // its id.
        QVariantMap entry = it->toMap();
        entry.insert(QStringLiteral("id"), it.key());
        stamped.insert(it.key(), entry);
    }
    reg().presents = stamped;
    emit notifier()->catalogueChanged();
}

std::optional<int> SwipeGiftShop::giftCost(const QString& giftId)
{
    return gifts::costOf(reg().presents, giftId);
}

// Given sets are applied before the call returns, and an empty map counts as given: it leaves a
// set table with nothing in it. Without sets the table changes later, when the reply arrives.
void SwipeGiftShop::loadSets(const std::optional<QVariantMap>& sets)
{
    if (sets) {
        applySets(*sets);
        return;
    }
    const quint64 gen = reg().generation;
    JSONAPI::GET(
        QStringLiteral("get_gift_sets"),
        [gen](const QVariant& reply) {
            // A reply from before a reset, or one that is not an object, is dropped.
            if (gen != reg().generation || reply.typeId() != QMetaType::QVariantMap)
                return;
            applySets(reply.toMap());
        },
        QVariantMap{{QStringLiteral("r"), zb::time::random().uniform()}});
}

const std::optional<QMap<QString, SetData>>& SwipeGiftShop::setInfo()
{
    return reg().setInfo;
}

const std::optional<QVariantMap>& SwipeGiftShop::loadedSets()
{
    return reg().loadedSets;
}

const QHash<QString, QImage>& SwipeGiftShop::setImages()
{
    return reg().setImages;
}

const QHash<QString, QImage>& SwipeGiftShop::setPreview()
{
    return reg().setPreview;
}

// Gives a copy, so the caller's data stays valid when a later load replaces the table. Empty
// before the first load and for a set that is unknown or disabled.
std::optional<SetData> SwipeGiftShop::set(const QString& setId)
{
    const auto& info = reg().setInfo;
    if (!info || !info->contains(setId))
        return std::nullopt;
    return info->value(setId);
}

// Compares the first two letters, so "en_US" to "en_GB" does nothing. The pictures are then asked
// for in LumoPreloader::DFLT_LANG(), not in newLang, so the preloader must already have switched
// when this is called.
void SwipeGiftShop::languageChanged(const QString& oldLang, const QString& newLang)
{
    if (oldLang.left(2) == newLang.left(2))
        return;
    Registry& r = reg();
    r.setImages.clear();
    r.setPreview.clear();
    // Raised before applySets asks again; otherwise a late picture in the old language would pass
    // the check and fill the slot of the new one.
    ++r.generation;
    if (r.loadedSets)
        applySets(*r.loadedSets);
}

// The resource key is the set id with a suffix: set "spring" reads "spring_set_top", and its
// buttons come from "spring_set_buttons".
SetTopStyle SwipeGiftShop::setTop(const QString& setId)
{
    return SetTopStyle::fromResource(
        StringStore::instance().getObject(StringStore::BASE, setId + QStringLiteral("_set_top")));
}

QList<SetButtonEntry> SwipeGiftShop::setButtons(const QString& setId)
{
    return SetButtonEntry::listFromResource(StringStore::instance().getObject(
        StringStore::BASE, setId + QStringLiteral("_set_buttons")));
}

int SwipeGiftShop::bundleReloads()
{
    return reg().bundleReloads;
}

void SwipeGiftShop::reset()
{
    // The number must go on counting across the reset. A fresh Registry starts at 0, which could
    // match a request still under way and let its answer into the new state.
    const quint64 gen = reg().generation + 1;
    reg() = Registry{};
    reg().generation = gen;
}

// ---- the tile ----

SetPreview::SetPreview(const QString& setId, const UserPtr& recipient, QQuickItem* parent)
    : SkinnableComponent(parent), m_setId(setId), m_recipient(recipient),
      m_set(SwipeGiftShop::set(setId)), m_style(SwipeGiftShop::setTop(setId))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    setHeight(coverHeight());
    // The tile holds its own copy of the set, so whether it has an end is fixed from here on and a
    // tile without one needs no frames.
    if (hasEnd())
        FrameTicker::instance().add(this, [this] { frame(); });
}

QString SetPreview::timeLeft() const
{
    if (!hasEnd())
        return {};
    const double left = double(*m_set->endDate - zb::time::now());
    // Clamped at zero, so a set that ended 5 seconds ago reads as 0 and not as a negative
    // duration.
    return Str::getBase(QStringLiteral("time_left"),
                        TimeUtils::getDurationStr(std::max(0.0, left)));
}

QColor SetPreview::timerFill() const
{
    return colour(m_style.timerFill);
}
QColor SetPreview::timerStroke() const
{
    return colour(m_style.timerStroke);
}
QColor SetPreview::timerTextColor() const
{
    return colour(m_style.timerText.value_or(0xFFFFFF));
}

double SetPreview::coverHeight() const
{
    return gifts::pointHeight(SwipeGiftShop::setPreview().value(m_setId).height(),
                              Settings::RESOLUTION.get());
}

// Runs on each frame for a set with an end: until then it emits tick, which makes the skin read
// timeLeft again.
void SetPreview::frame()
{
    if (!hasEnd())
        return;
    if (*m_set->endDate < zb::time::now()) {
        // An ended set leaves the layout.
        setVisible(false);
        setHeight(0);
        return;
    }
    emit tick();
}

void SetPreview::clicked()
{
    auto* sheet = new SwipeMenuGiftSet();
    // The recipient goes in before the set id, because setSetId may place the buy buttons at once
    // and they copy the recipient as they are made.
    sheet->setUser(m_recipient);
    sheet->setSetId(m_setId);
    PopUper::show(sheet);
}

QUrl SetPreview::defaultSkinUrl() const
{
    return kTileSkin;
}

void SetPreview::skinReady()
{
    SkinnableComponent::skinReady();
    if (auto* cover = qobject_cast<GiftPicture*>(part(QStringLiteral("cover"))))
        cover->setImage(SwipeGiftShop::setPreview().value(m_setId));
}

// ---- the shop ----

SwipeGiftShop::SwipeGiftShop(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("giftShop"));
    updateState();
}

SwipeGiftShop::~SwipeGiftShop()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
    // The tiles are QObject children of the sheet and sit in the skin just visually. The QPointers
    // read null for a tile already gone, which makes the delete harmless.
    for (const auto& tile : m_tiles)
        delete tile.data();
}

QString SwipeGiftShop::str(const QString& key) const
{
    return Str::getBase(key);
}

// Moves from "loading" to "normal" once and never back, so the tiles are built a single time and
// later set loads leave an open shop as it is. With no sets it stays "loading".
void SwipeGiftShop::updateState()
{
    if (m_state == QLatin1String("normal"))
        return;
    const auto& info = reg().setInfo;
    const qsizetype n = info ? info->size() : 0;
    qsizetype p = 0;
    qsizetype i = 0;
    if (info)
        for (const QString& id : info->keys()) {
            p += reg().setPreview.contains(id) ? 1 : 0;
            i += reg().setImages.contains(id) ? 1 : 0;
        }
    // Counts settled pictures, null ones included, so a failed download cannot hold the shop up.
    // With 3 sets it takes 3 covers and 3 banners.
    if (n > 0 && p == n && i == n) {
        m_state = QStringLiteral("normal");
        QList<SetData> sets = gifts::byPriority(info->values());
        for (const SetData& set : sets) {
            // A set lacking a usable cover or banner gets no tile: of 3 settled sets with one null
            // cover, 2 are shown.
            if (reg().setPreview.value(set.setId).isNull() ||
                reg().setImages.value(set.setId).isNull())
                continue;
            auto* tile = new SetPreview(set.setId, m_user);
            tile->setParent(this);
            m_tiles.append(tile);
        }
        placeTiles();
    }
    emit currentStateChanged();
}

QList<SetPreview*> SwipeGiftShop::tiles() const
{
    QList<SetPreview*> out;
    for (const auto& t : m_tiles)
        if (t)
            out.append(t);
    return out;
}

void SwipeGiftShop::skinReady()
{
    SwipeSkinContainer::skinReady();
    // The content is built once; a repeated skinReady stops here.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kShopContent, QQmlComponent::PreferSynchronous);
    // A component still loading or in error makes nothing (and must not be asked to).
    if (!component.isReady()) {
        qWarning().noquote() << "gift shop:" << component.errorString();
        return;
    }
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "gift shop:" << component.errorString();
        delete made;
        return;
    }
    // Without this the QML engine could collect an object made from C++ as garbage; the sheet owns
    // it through setParent.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
    m_content = item;
    // Picks up tiles that updateState made while there was no skin to put them in.
    placeTiles();
}

// May be called at any time and repeatedly: it does nothing without the content's "tileGroup", and
// moves just the tiles not yet inside it.
void SwipeGiftShop::placeTiles()
{
    QQuickItem* group =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("tileGroup")) : nullptr;
    if (!group)
        return;
    // The position is reset only when a tile moved, and from the event loop rather than within
    // this call. Since the sheet is the context object, the queued call is dropped if the sheet
    // dies first.
    bool moved = false;
    for (const auto& tile : m_tiles)
        if (tile && tile->parentItem() != group) {
            tile->setParentItem(group);
            moved = true;
        }
    // The card grows with its tiles.
    if (moved)
        QMetaObject::invokeMethod(
            this, [this] { resetPosition(); }, Qt::QueuedConnection);
}

namespace {
const ModuleReset registered{ResetOrder::Gifts, &SwipeGiftShop::reset};
} // namespace

} // namespace lumo
