/*
 * Builds a component's skin lazily and keeps the two sizes in step. Completion, a new parent,
 * prepareSkin() and, once the component is complete, setSkin() lead to ensureSkin(), which does
 * nothing until it finds an engine and a skin to make. Implicit size flows from the skin up to the
 * host, and actual size from the host down to the skin.
 */
#include "module/ui/SkinnableComponent.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace lumo {

SkinnableComponent::SkinnableComponent(QQuickItem* parent) : QQuickItem(parent) {}

SkinnableComponent::~SkinnableComponent()
{
    // The skin goes first, while its host is still whole.
    delete m_skinItem;
}

void SkinnableComponent::setSkin(QQmlComponent* skin)
{
    if (m_skin == skin)
        return;
    m_skin = skin;
    emit skinChanged();
    if (m_skinItem) {
        // Deletion clears the QPointer, and resetting the flag with it lets ensureSkin() build
        // again.
        delete m_skinItem;
        m_skinTried = false;
    }
    if (isComponentComplete())
        ensureSkin();
}

void SkinnableComponent::setCurrentState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    // The new state is already stored, so the hook can read it, and listeners hear of it after the
    // hook has run.
    stateEntered(state);
    emit currentStateChanged();
}

std::optional<QStringList> SkinnableComponent::stateGroups(const QString& state) const
{
    auto it = m_states.constFind(state);
    // An undeclared state gives nullopt, one declared without groups an empty list.
    if (it == m_states.constEnd())
        return std::nullopt;
    return *it;
}

void SkinnableComponent::declareState(const QString& state, const QStringList& groups)
{
    m_states.insert(state, groups);
}

QQuickItem* SkinnableComponent::part(const QString& name) const
{
    if (!m_skinItem)
        return nullptr;
    // findChild() searches descendants only, so the root needs its own check.
    if (m_skinItem->objectName() == name)
        return m_skinItem;
    return m_skinItem->findChild<QQuickItem*>(name);
}

void SkinnableComponent::prepareSkin(QQmlEngine* engine)
{
    m_engineHint = engine;
    ensureSkin();
}

void SkinnableComponent::componentComplete()
{
    QQuickItem::componentComplete();
    ensureSkin();
}

void SkinnableComponent::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged && data.item)
        ensureSkin();
}

void SkinnableComponent::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutSkin();
}

QQmlEngine* SkinnableComponent::engineFor(const QQuickItem* item)
{
    for (const QQuickItem* p = item; p; p = p->parentItem())
        if (QQmlEngine* e = qmlEngine(p))
            return e;
    return nullptr;
}

QQuickItem* SkinnableComponent::instantiateSkin(QQuickItem* host, QQmlComponent* component,
                                                QQmlEngine* engine)
{
    if (component->isError()) {
        qWarning().noquote() << "skin of" << host->metaObject()->className()
                             << component->errorString();
        return nullptr;
    }
    QQmlContext* context = qmlContext(host);
    if (!context)
        context = engine->rootContext();
    QObject* made = component->createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(static_cast<QObject*>(host))}},
        context);
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component->isError())
            qWarning().noquote() << "skin of" << host->metaObject()->className()
                                 << component->errorString();
        delete made;
        return nullptr;
    }
    // Without this the JavaScript engine could collect the item; its QObject parent, the host,
    // deletes it instead.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(host);
    item->setParentItem(host);
    // Children declared on the host stand above its skin (a negative z would put the skin
    // below the host itself, out of reach of input).
    const auto children = host->childItems();
    // A new child lands on top, so it moves below the first of the older ones.
    if (children.size() > 1 && children.first() != item)
        item->stackBefore(children.first());
    return item;
}

void SkinnableComponent::ensureSkin()
{
    if (m_skinItem || m_skinTried)
        return;
    QQmlEngine* engine = engineFor(this);
    if (!engine)
        engine = m_engineHint;
    if (!engine)
        return;
    QQmlComponent* component = m_skin;
    if (!component) {
        const QUrl url = defaultSkinUrl();
        if (url.isEmpty())
            return;
        if (!m_ownSkin)
            m_ownSkin = new QQmlComponent(engine, url, QQmlComponent::PreferSynchronous, this);
        component = m_ownSkin;
    }
    // Set only past the engine and URL checks, so an early call can be repeated, and before the
    // attempt, so a failing skin is not retried on each reparenting.
    m_skinTried = true;
    QQuickItem* item = instantiateSkin(this, component, engine);
    if (!item)
        return;
    m_skinItem = item;
    // A skin with an implicit size of 200 by 50 gives the host that implicit size; a host without
    // an explicit size then resizes to it, and geometryChange() sets the skin to 200 by 50.
    auto syncImplicit = [this] {
        if (m_skinItem && m_sizeFromSkin) {
            setImplicitWidth(m_skinItem->implicitWidth());
            setImplicitHeight(m_skinItem->implicitHeight());
        }
    };
    connect(item, &QQuickItem::implicitWidthChanged, this, syncImplicit);
    connect(item, &QQuickItem::implicitHeightChanged, this, syncImplicit);
    syncImplicit();
    layoutSkin();
    // The hook runs with the skin already sized, and before the signal makes bindings read its
    // parts.
    skinReady();
    emit skinItemChanged();
}

void SkinnableComponent::layoutSkin()
{
    if (m_skinItem)
        m_skinItem->setSize(size());
}

} // namespace lumo
