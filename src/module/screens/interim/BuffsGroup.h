#pragma once

#include "module/game/Buffs.h"
#include "module/ui/SkinnableComponent.h"

#include <optional>

#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The row of one user's buff lights, until the card screens bring theirs: one light per buff of
// `buffs` (card id to start time) and of the global buffs, coloured by the card's kind. The
// row is drawn by the layout that places it, from `lights`.
class BuffsGroup : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QVariantList lights READ lights NOTIFY lightsChanged)
    QML_ELEMENT
public:
    explicit BuffsGroup(QQuickItem* parent = nullptr);

    const std::optional<BuffMap>& buffs() const { return m_buffs; }
    // None clears the user's lights; the global buffs stay.
    void setBuffs(const std::optional<BuffMap>& buffs);
    // Each light as {card, color}, the user's first, cards missing from the catalogue left out.
    QVariantList lights() const { return m_lights; }

signals:
    void lightsChanged();

private:
    void rebuild();

    std::optional<BuffMap> m_buffs;
    QVariantList m_lights;
};

} // namespace lumo
