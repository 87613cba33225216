/*
 * Gives both dialog bases their closing, which goes through PopUper, and the framed one its skin
 * and content. Once the skin exists, the dialog's own children move into its content group, and
 * makeContent() can then add a further skin there.
 */
#include "module/ui/PopUp.h"

#include "module/ui/menu/PopUper.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

PopUp::PopUp(QQuickItem* parent) : GroupFilled(parent) {}

void PopUp::hide()
{
    PopUper::close();
}

PopUpSkinnable::PopUpSkinnable(QQuickItem* parent) : SkinnableComponent(parent)
{
    // The dialog's own implicit size is its preferred size for the popup layer's layout.
    setSizeFromSkin(false);
    // An item takes no mouse buttons by default, and mousePressEvent() would then not be called.
    setAcceptedMouseButtons(Qt::AllButtons);
}

void PopUpSkinnable::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void PopUpSkinnable::close()
{
    PopUper::close();
}

QUrl PopUpSkinnable::defaultSkinUrl() const
{
    // Chosen once, when the skin is first made; a title set later keeps the cross.
    if (m_titled < 0)
        m_titled = m_title.isEmpty() ? 0 : 1;
    return QUrl(m_titled ? QStringLiteral("qrc:/Lumo/Ui/skins/PopUpTitleSkin.qml")
                         : QStringLiteral("qrc:/Lumo/Ui/skins/PopUpSkin.qml"));
}

void PopUpSkinnable::skinReady()
{
    QQuickItem* content = contentGroup();
    if (!content)
        return;
    const auto children = childItems();
    for (QQuickItem* child : children) {
        // The skin is a child too, and moving it into its own content group would make a loop.
        if (child != skinItem())
            child->setParentItem(content);
    }
}

QQuickItem* PopUpSkinnable::makeContent(const QUrl& skin)
{
    QQuickItem* group = contentGroup();
    QQmlEngine* engine = engineFor(this);
    if (!group || !engine)
        return nullptr;
    QQmlComponent component(engine, skin);
    QQuickItem* content = instantiateSkin(this, &component, engine);
    if (!content)
        return nullptr;
    content->setParentItem(group);
    const auto fit = [content, group] { content->setSize(group->size()); };
    // With content as the context object, these connections end when it is destroyed.
    connect(group, &QQuickItem::widthChanged, content, fit);
    connect(group, &QQuickItem::heightChanged, content, fit);
    fit();
    return content;
}

} // namespace lumo
