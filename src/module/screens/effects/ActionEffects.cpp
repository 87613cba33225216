/*
 * Keeps the effect price list in one process-wide state and builds the clips that play for an
 * effect. setEffectsCost() stores the received value as it came, derives the sorted list from it
 * and then signals through notifier(), so a listener reads the new list at once. The clip half
 * shares nothing with the prices: rule() turns an effect id into a Clip and its showing time,
 * make() turns a Clip into an object, and byName() goes from a type name to a clip that is already
 * started.
 */
#include "module/screens/effects/ActionEffects.h"

#include "module/core/ModuleState.h"
#include "module/screens/effects/EffectClips.h"
#include "platform/time/Random.h"

#include <algorithm>

#include <QHash>
#include <QVariantMap>

namespace lumo {

// The generator is looked up at each draw, so a source kept inside a clip holds no reference to
// it.
RandomSource defaultRandom()
{
    return [] { return zb::time::random().uniform(); };
}

namespace {

struct State {
    // Starts as an empty map, so effectsCost() gives a valid variant before a price list is set.
    QVariant cost = QVariantMap();
    QVariantList sorted;
};

// Built on first use, so it can be reached in any order of static initialisation.
State& st()
{
    static State s;
    return s;
}

QVariantMap record(const QString& name, const QVariant& price)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("price"), price},
            {QStringLiteral("type"), QStringLiteral("effect")}};
}

// Screen state, reset with the other screens (no order of its own is needed: nothing reads it
// while the module goes down).
const ModuleReset registered{ResetOrder::ChatScreen, &ActionEffects::reset};

} // namespace

std::optional<ActionEffects::Rule> ActionEffects::rule(const QString& effectId)
{
    if (effectId == u"tomato")
        return Rule{Clip::Tomato, 1300, false};
    if (effectId == u"petals")
        return Rule{Clip::Petals, 15000, true};
    if (effectId == u"kiss")
        return Rule{Clip::Kiss, 4000, false};
    // Ids here differ from the names byName() takes: "snow_ball" here, "ef_snow" there.
    if (effectId == u"snow_ball")
        return Rule{Clip::Snow, 1500, false};
    if (effectId == u"diamonds")
        return Rule{Clip::Diamonds, 15000, true};
    return std::nullopt;
}

QVariant ActionEffects::effectsCost()
{
    return st().cost;
}

// A map counts only by its values, which come in key order; a value of another type leaves just
// the drawing's record. With received prices 50 and 10 the list becomes 50, 30 (the drawing), 10.
void ActionEffects::setEffectsCost(const QVariant& value)
{
    State& s = st();
    s.cost = value;
    QVariantList records;
    if (value.typeId() == QMetaType::QVariantList)
        records = value.toList();
    else if (value.typeId() == QMetaType::QVariantMap)
        records = value.toMap().values();
    QVariantList list;
    for (const QVariant& entry : records) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap r = entry.toMap();
        // Overwrites a type the record may already carry. The record is a copy, so the stored cost
        // keeps its own.
        r.insert(QStringLiteral("type"), QStringLiteral("effect"));
        list.append(r);
    }
    // Appended before the stable sort, so the drawing lands after received records that also cost
    // 30.
    list.append(record(MAGIC_DRAW, MAGIC_DRAW_PRICE));
    // A price that is no number sorts as 0, last among the real ones.
    const auto price = [](const QVariant& r) {
        bool ok = false;
        const double p = r.toMap().value(QStringLiteral("price")).toDouble(&ok);
        return ok ? p : 0.0;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const QVariant& a, const QVariant& b) { return price(a) > price(b); });
    s.sorted = list;
    emit notifier()->effectsCostArraylistChanged();
}

// Refers to the live list: the next setEffectsCost() or reset() changes what the caller sees.
const QVariantList& ActionEffects::effectsCostArraylist()
{
    return st().sorted;
}

EffectClip* ActionEffects::ef_tomato(RandomSource random)
{
    return new TomatoClip(std::move(random));
}

EffectClip* ActionEffects::ef_petals(RandomSource random)
{
    return new FallingClip(FallingClip::Kind::Petals, std::move(random));
}

EffectClip* ActionEffects::ef_snow()
{
    return new SnowClip;
}

EffectClip* ActionEffects::ef_kiss()
{
    return new KissClip;
}

EffectClip* ActionEffects::ef_diamonds(RandomSource random)
{
    return new FallingClip(FallingClip::Kind::Diamonds, std::move(random));
}

EffectClip* ActionEffects::make(Clip clip, RandomSource random)
{
    switch (clip) {
    case Clip::Tomato:
        return ef_tomato(std::move(random));
    case Clip::Petals:
        return ef_petals(std::move(random));
    case Clip::Kiss:
        return ef_kiss();
    case Clip::Snow:
        return ef_snow();
    case Clip::Diamonds:
        return ef_diamonds(std::move(random));
    }
    return nullptr;
}

EffectClip* ActionEffects::byName(const QString& name)
{
    static const QHash<QString, Clip> clips{{QStringLiteral("ef_tomato"), Clip::Tomato},
                                            {QStringLiteral("ef_petals"), Clip::Petals},
                                            {QStringLiteral("ef_snow"), Clip::Snow},
                                            {QStringLiteral("ef_kiss"), Clip::Kiss},
                                            {QStringLiteral("ef_diamonds"), Clip::Diamonds}};
    const auto it = clips.constFind(name);
    if (it == clips.constEnd())
        return nullptr;
    EffectClip* clip = make(*it);
    clip->start();
    return clip;
}

ActionEffects* ActionEffects::notifier()
{
    static ActionEffects n;
    return &n;
}

// Leaves the sorted list empty, without even the drawing's record, until setEffectsCost() runs
// again. No signal is sent.
void ActionEffects::reset()
{
    st() = State{};
}

} // namespace lumo
