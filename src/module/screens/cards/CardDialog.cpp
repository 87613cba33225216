/*
 * Gives a card dialog a fixed implicit size and fills its skin with the content named by
 * contentUrl(). The content is built once the skin is ready, since it is placed in the skin's
 * content group, and it follows that group's size.
 */
#include "module/screens/cards/CardDialog.h"

#include "module/lang/Str.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

CardDialog::CardDialog(int width, int height, QQuickItem* parent) : PopUpSkinnable(parent)
{
    setImplicitWidth(width);
    setImplicitHeight(height);
}

CardDialog::~CardDialog()
{
    // The content goes before the host its bindings read.
    delete m_content.data();
}

QString CardDialog::str(const QString& key) const
{
    return Str::getBase(key);
}

void CardDialog::skinReady()
{
    PopUpSkinnable::skinReady();
    QQuickItem* group = contentGroup();
    QQmlEngine* engine = engineFor(this);
    // Content already there is kept on a repeated call; after a failed build the pointer is null,
    // so a later call tries again.
    if (!group || !engine || m_content)
        return;
    QQmlComponent component(engine, contentUrl());
    m_content = instantiateSkin(this, &component, engine);
    if (!m_content)
        return;
    m_content->setParentItem(group);
    const auto fit = [this, group] {
        if (m_content)
            m_content->setSize(group->size());
    };
    // The content is the connection's context, so both connections end when it is deleted.
    connect(group, &QQuickItem::widthChanged, m_content, fit);
    connect(group, &QQuickItem::heightChanged, m_content, fit);
    fit();
    emit contentChanged();
}

} // namespace lumo
