/*
 * Builds the lights from the user's own buffs followed by the global ones, and does so afresh when
 * either set or the card catalogue changes.
 */
#include "module/screens/interim/BuffsGroup.h"

#include "module/game/Cards.h"

namespace lumo {

BuffsGroup::BuffsGroup(QQuickItem* parent) : SkinnableComponent(parent)
{
    connect(Buffs::notifier(), &BuffsNotifier::globalBuffsChanged, this, &BuffsGroup::rebuild);
    // A buff whose card is unknown is skipped, so its light can appear only if a later catalogue
    // starts another rebuild.
    connect(Cards::notifier(), &CardsNotifier::catalogueChanged, this, &BuffsGroup::rebuild);
    rebuild();
}

void BuffsGroup::setBuffs(const std::optional<BuffMap>& buffs)
{
    if (m_buffs == buffs)
        return;
    m_buffs = buffs;
    rebuild();
}

void BuffsGroup::rebuild()
{
    QVariantList lights;
    const auto add = [&lights](const BuffMap& map) {
        for (const BuffEntry& e : map) {
            const CardModel* card = Cards::find(e.card);
            if (!card)
                continue;
            lights.append(
                QVariantMap{{QStringLiteral("card"), e.card},
                            {QStringLiteral("color"), QColor(Cards::profitColor(*card))}});
        }
    };
    if (m_buffs)
        add(*m_buffs);
    add(Buffs::globalBuffs());
    // An identical list is dropped here, sparing the layout a needless lightsChanged.
    if (lights == m_lights)
        return;
    m_lights = lights;
    emit lightsChanged();
}

} // namespace lumo
