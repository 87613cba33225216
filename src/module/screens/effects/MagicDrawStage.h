#pragma once

#include <deque>

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class MagicDrawPlayer;

// The drawings a tile plays over its broadcaster, one at a time: a player sized like the drawing
// box (a square of the larger side of the video, or of the tile), and the drawings that wait
// behind it, at most MAX_QUEUED; more are dropped, so a flood of drawings cannot pile up.
class MagicDrawStage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int MAX_QUEUED = 5;
    static constexpr double DEPTH = 90;

    explicit MagicDrawStage(QQuickItem* parent = nullptr);
    ~MagicDrawStage() override;

    // The tile's stage, made on first use: a child that covers the tile above its content.
    static MagicDrawStage* of(QQuickItem* tile);

    // Plays the points (on the 320 canvas), or queues them while another drawing plays; false
    // when the queue is full and the drawing is dropped. A replay stops the drawing on show and
    // starts this one at once, leaving the queue as it is.
    bool play(const QList<int>& points, bool replay = false);
    // Stops the drawing on show and forgets the queue.
    void clear();

    MagicDrawPlayer* player() const { return m_player; }
    int queued() const { return int(m_queue.size()); }
    // The side of the player's square; the tile's larger side when not set.
    void setVideoSide(int side);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void start(const QList<int>& points);
    void finished();
    void resizePlayer();

    QPointer<MagicDrawPlayer> m_player;
    std::deque<QList<int>> m_queue;
    int m_videoSide = 0;
};

} // namespace lumo
