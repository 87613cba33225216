/*
 * Gives placeholder dialogs and sheets a QML look, so they can be shown and closed under their
 * screen name. A dialog builds its skin when it gains a parent item and an engine is found, then
 * keeps it at its own size. A sheet waits for its container's skin and puts an item inside as
 * content.
 */
#include "module/screens/interim/Placeholders.h"

#include "module/screens/cards/PageCards.h"
#include "module/ui/menu/PopUper.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {
const QUrl kDialogSkin(QStringLiteral("qrc:/Lumo/Screens/skins/InterimDialogSkin.qml"));
const QUrl kSheetContent(QStringLiteral("qrc:/Lumo/Screens/skins/InterimPlaceholder.qml"));
} // namespace

InterimDialog::InterimDialog(const QString& screenName, QQuickItem* parent)
    : PopUp(parent), m_name(screenName)
{
    setScreenNameP(screenName);
}

void InterimDialog::closeClicked()
{
    if (PopUper::currentScreen() == this)
        PopUper::close();
}

void InterimDialog::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    if (change == ItemParentHasChanged && data.item)
        ensureLook();
}

void InterimDialog::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(size());
}

// Made once the dialog stands under a QML engine (the popup layer's).
void InterimDialog::ensureLook()
{
    if (m_look || m_lookTried)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    // Set only once an engine is found: without one, the next parent change tries again, while a
    // skin that failed to build is not retried.
    m_lookTried = true;
    QQmlComponent component(engine, kDialogSkin, QQmlComponent::PreferSynchronous);
    m_look = SkinnableComponent::instantiateSkin(this, &component, engine);
    if (!m_look)
        return;
    // The skin's implicit size fills in only a dimension that has none yet.
    if (implicitWidth() <= 0)
        setImplicitWidth(m_look->implicitWidth());
    if (implicitHeight() <= 0)
        setImplicitHeight(m_look->implicitHeight());
    // Needed when the dialog already has its size, as geometryChange() had no look to resize then.
    m_look->setSize(size());
}

InterimSheet::InterimSheet(const QString& screenName, QQuickItem* parent)
    : SwipeSkinContainer(parent), m_name(screenName)
{
    setScreenNameP(screenName);
}

void InterimSheet::closeClicked()
{
    hide();
}

void InterimSheet::skinReady()
{
    SwipeSkinContainer::skinReady();
    // Existing content is kept, so a repeated call adds no second item.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kSheetContent, QQmlComponent::PreferSynchronous);
    QObject* made = component.create(engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "placeholder of" << m_name << component.errorString();
        // The result may be null or an object that is not a QQuickItem; delete handles both.
        delete made;
        return;
    }
    // The sheet frees the item as its QObject parent, so the QML engine must not collect it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    item->setProperty("name", m_name);
    // The signal is declared in QML and has no C++ member to point to, so it is connected by name.
    connect(item, SIGNAL(closeClicked()), this, SLOT(closeClicked()));
    setContent(item);
}

} // namespace lumo
