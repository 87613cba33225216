#pragma once

#include "module/screens/effects/RandomSource.h"

#include <optional>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QQuickItem;

namespace lumo {

class EffectClip;

// The paid effects: the server's price list, kept highest price first with the drawing's own
// record, and the five clips with the rule of how long each shows on a tile.
class ActionEffects : public QObject {
    Q_OBJECT
public:
    static inline const QString MAGIC_DRAW = QStringLiteral("magic_draw");
    static constexpr int MAGIC_DRAW_PRICE = 30;
    static constexpr int CLIP_SIZE = 500;
    // Alpha a fading clip loses per displayed frame.
    static constexpr double FADE_STEP = 0.02;

    enum class Clip { Tomato, Petals, Kiss, Snow, Diamonds };
    struct Rule {
        Clip clip;
        int shownMs;
        bool fades; // else removed at once when its time is up
    };
    // How an effect id plays on a tile; none for ids that play nothing (also "magic_draw").
    static std::optional<Rule> rule(const QString& effectId);

    static QVariant effectsCost();
    // Stores the server's value (a list or a map of {name, price} records) and rebuilds the
    // sorted list; anything that is not a record is left out.
    static void setEffectsCost(const QVariant& value);
    static const QVariantList& effectsCostArraylist();

    // A new clip instance, unparented; `random` seeds its own choices.
    static EffectClip* ef_tomato(RandomSource random = defaultRandom());
    static EffectClip* ef_petals(RandomSource random = defaultRandom());
    static EffectClip* ef_snow();
    static EffectClip* ef_kiss();
    static EffectClip* ef_diamonds(RandomSource random = defaultRandom());
    static EffectClip* make(Clip clip, RandomSource random = defaultRandom());
    // A started clip by its type's name ("ef_tomato", "ef_petals", "ef_snow", "ef_kiss",
    // "ef_diamonds"), as a tile asks for one; null for any other name.
    static EffectClip* byName(const QString& name);

    static ActionEffects* notifier();
    static void reset();

signals:
    void effectsCostArraylistChanged();

private:
    ActionEffects() = default;
};

} // namespace lumo
