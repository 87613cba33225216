/*
 * Runs a full-screen dialog whose buttons each close it, two of them going on to the VIP shop or a
 * help note. Entering a layer ties the dialog's implicit size to that layer and creates the look
 * if there is none yet; after that the look is resized with the dialog.
 */
#include "module/screens/cards/PopUpLowLvl.h"

#include "module/lang/Str.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

#include <cmath>

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {
const QUrl kSkin(QStringLiteral("qrc:/Lumo/Screens/skins/PopUpLowLvlSkin.qml"));
} // namespace

PopUpLowLvl::PopUpLowLvl(QQuickItem* parent) : PopUp(parent)
{
    setScreenNameP(QStringLiteral("lowLvl"));
    setFullscreen(true);
}

QString PopUpLowLvl::helpNoteUrl(const QString& langGroup)
{
    if (langGroup == u"ru")
        return HELP_NOTE_URL_RU;
    if (langGroup == u"ar")
        return HELP_NOTE_URL_AR;
    return HELP_NOTE_URL_EN;
}

// True when both are lacking: `holdsBack(0, 0)` holds the user back, while level 1 or a nonzero
// expiry lets him through. NaN needs its own test because it compares unequal to 0.
bool PopUpLowLvl::holdsBack(double vip, int level)
{
    // A record without an expiry has no VIP either.
    const bool noVip = std::isnan(vip) || vip == 0;
    return noVip && level < 1;
}

void PopUpLowLvl::buyClicked()
{
    hide();
    PopUper::showVipShop(QStringLiteral("buy-vip-level-up"));
}

void PopUpLowLvl::helpClicked()
{
    hide();
    UrlOpener::open(helpNoteUrl(My::langGroup()), QStringLiteral("_blank"));
}

void PopUpLowLvl::closeClicked()
{
    hide();
}

QString PopUpLowLvl::str(const QString& key) const
{
    return Str::getBase(key);
}

void PopUpLowLvl::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    // `data.item` is null when the dialog leaves its layer, and there is then nothing to follow.
    if (change == ItemParentHasChanged && data.item) {
        // The layer lays a dialog out by its preferred size: the layer's own is the whole of it.
        QQuickItem* layer = data.item;
        const auto fill = [this, layer] {
            setImplicitWidth(layer->width());
            setImplicitHeight(layer->height());
        };
        connect(layer, &QQuickItem::widthChanged, this, fill);
        connect(layer, &QQuickItem::heightChanged, this, fill);
        // The signals report only later changes, so the present size is taken by hand.
        fill();
        ensureLook();
    }
}

void PopUpLowLvl::geometryChange(const QRectF& now, const QRectF& before)
{
    PopUp::geometryChange(now, before);
    if (m_look)
        m_look->setSize(now.size());
}

void PopUpLowLvl::ensureLook()
{
    if (m_look)
        return;
    // Without an engine nothing is kept, so the next change of parent tries again.
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kSkin, QQmlComponent::PreferSynchronous);
    m_look = SkinnableComponent::instantiateSkin(this, &component, engine);
    if (m_look)
        m_look->setSize(size());
}

} // namespace lumo
