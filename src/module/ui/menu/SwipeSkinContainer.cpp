/*
 * Frames a sheet with a card taken from its skin and keeps the card's top padding and background
 * in step with its height. Content may be given before the skin exists; skinReady() then places it
 * and connects the height signals. From there, height, viewport and position changes lead to
 * updatePaddingTop() or redrawBackground(), which signal only when their value differs.
 */
#include "module/ui/menu/SwipeSkinContainer.h"

#include "module/ui/ShellServices.h"
#include "module/ui/menu/SwipeMenuContainer.h"

namespace lumo {

SwipeSkinContainer::SwipeSkinContainer(QQuickItem* parent) : SwipeMenu(parent)
{
    m_columnPaddingTop = SwipeMenu::getPaddingTop();
}

QUrl SwipeSkinContainer::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/SwipeSkinContainerSkin.qml"));
}

void SwipeSkinContainer::setPaddings(uint p)
{
    if (m_paddings == p)
        return;
    m_paddings = p;
    emit paddingsChanged();
    redrawBackground();
}

void SwipeSkinContainer::setContent(QQuickItem* group)
{
    // An unchanged group still goes on to be placed, because skinReady() passes the pending group
    // that m_content already holds.
    if (m_content != group) {
        m_content = group;
        emit contentChanged();
    }
    QQuickItem* card = contentGroup();
    if (!card) {
        m_pendingContent = group; // placed once the skin exists
        return;
    }
    const auto children = card->childItems();
    // Old content is only detached, not deleted; its QObject owner keeps it.
    for (QQuickItem* child : children)
        child->setParentItem(nullptr);
    if (group)
        group->setParentItem(card);
}

void SwipeSkinContainer::skinReady()
{
    if (QQuickItem* vp = part(QStringLiteral("viewport")))
        setViewport(vp);
    if (QQuickItem* card = contentGroup())
        connect(card, &QQuickItem::heightChanged, this, [this] {
            updatePaddingTop();
            redrawBackground();
        });
    if (QQuickItem* column = actions())
        connect(column, &QQuickItem::heightChanged, this, &SwipeSkinContainer::redrawBackground);
    if (m_pendingContent)
        setContent(m_pendingContent);
    // Content declared on the sheet in QML goes into the card.
    if (QQuickItem* card = contentGroup()) {
        // Runs after setContent(), which empties the card and would throw these children out
        // again.
        const auto children = childItems();
        for (QQuickItem* child : children)
            if (child != skinItem())
                child->setParentItem(card);
    }
    updatePaddingTop();
    redrawBackground();
}

double SwipeSkinContainer::cardHeight() const
{
    QQuickItem* card = contentGroup();
    // Divided by the scale to match shell::H(). Without a skin it is 0, which getPaddingTop()
    // takes as no card to place.
    return card ? card->height() / shell::scale() : 0;
}

double SwipeSkinContainer::getPaddingTop() const
{
    if (!isSide() && actions() && cardHeight() != 0)
        return std::max(40.0, shell::H() - cardHeight());
    return SwipeMenu::getPaddingTop();
}

void SwipeSkinContainer::updatePaddingTop()
{
    if (isSide()) {
        if (m_columnPaddingTop != 0) {
            m_columnPaddingTop = 0;
            emit columnPaddingTopChanged();
        }
        return;
    }
    const double top = getPaddingTop();
    if (top != m_columnPaddingTop) {
        m_columnPaddingTop = top;
        emit columnPaddingTopChanged();
        // The padding moves the card, so the layout is announced too, but only for a bottom sheet.
        emit layoutChanged();
    }
}

void SwipeSkinContainer::onViewportPropertyChange(const char* property)
{
    SwipeMenu::onViewportPropertyChange(property);
    updatePaddingTop();
}

void SwipeSkinContainer::resetPosition()
{
    SwipeMenu::resetPosition();
    updatePaddingTop();
    redrawBackground();
}

void SwipeSkinContainer::redrawBackground()
{
    // Taller than the card by a screen, so no gap shows below it when pulled up.
    const QRectF r(-double(m_paddings), isSide() ? -47 : -14, menuWidthPoints(),
                   cardHeight() + shell::H());
    if (r == m_cardBackground)
        return;
    m_cardBackground = r;
    emit cardBackgroundChanged();
}

void SwipeSkinContainer::backClicked()
{
    if (SwipeMenuContainer* menu = SwipeMenuContainer::instance())
        menu->menuBack();
}

} // namespace lumo
