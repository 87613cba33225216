#pragma once

#include "module/screens/effects/MagicDrawLayer.h"

#include <memory>

#include <QList>

namespace zb::time {
class Timer;
}

namespace lumo {

// Replays a received drawing on a canvas that takes no touches: one point pair every 10 ms,
// then the usual dissolve; onFinishCallback runs when it is over.
class MagicDrawPlayer : public MagicDrawLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int STEP_MS = 10;
    // Drawings a tile keeps waiting behind the one it plays.
    static constexpr int MAX_QUEUED = 5;

    explicit MagicDrawPlayer(QQuickItem* parent = nullptr);
    ~MagicDrawPlayer() override;

    // Replays the list (canvas units, separators as recorded), consuming it.
    void play(QList<int> points);
    bool playing() const;
    // Pairs still to replay.
    qsizetype pending() const { return (m_points.size() - m_pos) / 2; }
    // A square of `side` centred in the parent item.
    void setSide(int side);
    void destroy() override;

private:
    void step();
    void finish();

    std::unique_ptr<zb::time::Timer> m_timer;
    std::unique_ptr<QObject> m_finishContext;
    QList<int> m_points;
    qsizetype m_pos = 0;
};

} // namespace lumo
