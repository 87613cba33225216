/*
 * Turns a map of buffs into a row of LEDs. Assigning buffs throws away the old LEDs and builds new
 * ones, global buffs first, then the personal ones that no running global buff covers. An LED that
 * runs out is taken from the row by its own signal. Additions, removals, width changes and layout
 * changes all lead to relayout().
 */
#include "module/screens/cards/BuffsGroup.h"

#include "module/game/Cards.h"
#include "module/screens/cards/BuffLed.h"
#include "module/users/Server.h"

#include <cmath>

namespace lumo {

BuffsGroup::BuffsGroup(QQuickItem* parent) : QQuickItem(parent), m_layout(new CardLedsLayout(this))
{
    connect(m_layout, &CardLedsLayout::changed, this, &BuffsGroup::relayout);
    setImplicitHeight(0);
}

BuffsGroup::~BuffsGroup() = default;

double BuffsGroup::roundStart(double start)
{
    // Halves go up: 1499 becomes 1000 and 1500 becomes 2000.
    return std::round(start / 1000) * 1000;
}

void BuffsGroup::setBuffs(const std::optional<BuffMap>& buffs)
{
    m_buffs = buffs;
    rebuild();
}

void BuffsGroup::setUserId(const QString& id)
{
    if (m_userId == id)
        return;
    // LEDs already in the row keep the id they were made with, so set this before setBuffs() for
    // the new id to reach them.
    m_userId = id;
    emit userIdChanged();
}

QList<BuffLed*> BuffsGroup::leds() const
{
    QList<BuffLed*> out;
    for (QQuickItem* child : childItems()) {
        if (auto* led = qobject_cast<BuffLed*>(child))
            out.append(led);
    }
    return out;
}

void BuffsGroup::rebuild()
{
    // leds() returns a separate list, so detaching and deleting children does not disturb the
    // loop.
    for (BuffLed* led : leds()) {
        removeLed(led);
        delete led;
    }
    // One reading of the clock serves the whole pass, so all buffs are judged at the same moment.
    const double now = Server::time();
    const BuffMap& globals = Buffs::globalBuffs();
    for (const BuffEntry& e : globals) {
        const CardModel* card = Cards::find(e.card);
        if (!card)
            continue;
        const double start = roundStart(e.start);
        if (BuffLed::timeLeft(card->duration, start, now, true) > 0)
            append(new BuffLed(e.card, start, {}), false);
    }
    if (m_buffs) {
        for (const BuffEntry& e : *m_buffs) {
            const CardModel* card = Cards::find(e.card);
            if (!card)
                continue;
            // The global LED stands for a personal buff of the same card.
            const auto global = std::find_if(globals.begin(), globals.end(),
                                             [&e](const BuffEntry& g) { return g.card == e.card; });
            // With duration 60000, global start 100000 and now 130000, 30000 remain and the
            // personal buff is skipped. A global start of 0 or an expired global buff lets the
            // personal one through.
            if (global != globals.end() && global->start != 0 &&
                card->duration - now + roundStart(global->start) > 0)
                continue;
            const double start = roundStart(e.start);
            if (BuffLed::timeLeft(card->duration, start, now, false) > 0)
                append(new BuffLed(e.card, start, m_userId), e.card == Cards::VIP);
        }
    }
    relayout();
}

void BuffsGroup::append(BuffLed* led, bool front)
{
    // Made without a parent, so that going on screen reaches the LED's own handler.
    led->setParent(this);
    led->setParentItem(this);
    if (front) {
        const QList<QQuickItem*> kids = childItems();
        if (!kids.isEmpty() && kids.first() != led)
            led->stackBefore(kids.first());
    }
    connect(led, &BuffLed::ranOut, this, [this](BuffLed* gone) {
        removeLed(gone);
        // The signal comes from inside the LED's own step(), so it must outlive the handler; a
        // plain delete would free it while it is still running.
        gone->deleteLater();
    });
    if (!childItems().isEmpty())
        setEmpty(false);
    relayout();
}

void BuffsGroup::removeLed(BuffLed* led)
{
    // Tested before detaching, when the leaving LED is still among the children: a count of 1
    // means it is the last.
    if (childItems().size() <= 1)
        setEmpty(true);
    led->setParentItem(nullptr);
    relayout();
}

void BuffsGroup::setEmpty(bool empty)
{
    if (m_empty == empty)
        return;
    m_empty = empty;
    emit isEmptyChanged();
}

void BuffsGroup::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    // The layout pass takes only the width, so a change of height alone needs no new pass.
    if (now.width() != before.width())
        relayout();
}

void BuffsGroup::relayout()
{
    m_layout->layout(this, width());
}

} // namespace lumo
