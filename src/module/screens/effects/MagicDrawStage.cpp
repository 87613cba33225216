/*
 * Shows one drawing at a time over a tile and keeps the others waiting in a queue. Each drawing
 * gets its own player, made in start; when it ends, finished removes it and starts the next in
 * line. A removed player is destroyed at once but deleted later, because the end can be reported
 * from inside its own frame step. Size changes reach the player through resizePlayer.
 */
#include "module/screens/effects/MagicDrawStage.h"

#include "module/screens/effects/MagicDrawPlayer.h"

#include <algorithm>

namespace lumo {

MagicDrawStage::MagicDrawStage(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemHasContents, false);
}

MagicDrawStage::~MagicDrawStage() = default;

MagicDrawStage* MagicDrawStage::of(QQuickItem* tile)
{
    if (!tile)
        return nullptr;
    for (QQuickItem* child : tile->childItems())
        if (auto* stage = qobject_cast<MagicDrawStage*>(child))
            return stage;
    auto* stage = new MagicDrawStage(tile);
    stage->setObjectName(QStringLiteral("magicDrawStage"));
    // Over the video and the effect clips.
    stage->setZ(DEPTH);
    // The tile's signals are bound to the stage, so these connections end with it.
    const auto cover = [stage, tile] { stage->setSize(tile->size()); };
    connect(tile, &QQuickItem::widthChanged, stage, cover);
    connect(tile, &QQuickItem::heightChanged, stage, cover);
    cover();
    return stage;
}

bool MagicDrawStage::play(const QList<int>& points, bool replay)
{
    if (replay) {
        if (m_player) {
            // Cleared so the old player cannot end the one that takes its place.
            m_player->onFinishCallback = nullptr;
            m_player->destroy();
            m_player->deleteLater();
        }
        start(points);
        return true;
    }
    if (m_player) {
        if (int(m_queue.size()) >= MAX_QUEUED)
            return false;
        m_queue.push_back(points);
        return true;
    }
    start(points);
    return true;
}

void MagicDrawStage::start(const QList<int>& points)
{
    m_player = new MagicDrawPlayer(this);
    // Sized before play, since the first point may be added at once and addSpot uses the display
    // scale.
    resizePlayer();
    // The player is done once its last spark has gone: it leaves (deleted after its own frame
    // step returns), the next one starts.
    m_player->onFinishCallback = [this] { finished(); };
    m_player->play(points);
}

void MagicDrawStage::finished()
{
    if (m_player) {
        m_player->destroy();
        m_player->deleteLater();
        m_player = nullptr;
    }
    if (m_queue.empty())
        return;
    // Moved out first, because start needs a list that outlives pop_front.
    QList<int> next = std::move(m_queue.front());
    m_queue.pop_front();
    start(next);
}

void MagicDrawStage::clear()
{
    m_queue.clear();
    if (!m_player)
        return;
    m_player->onFinishCallback = nullptr;
    m_player->destroy();
    m_player->deleteLater();
    m_player = nullptr;
}

void MagicDrawStage::setVideoSide(int side)
{
    m_videoSide = side;
    resizePlayer();
}

void MagicDrawStage::resizePlayer()
{
    if (!m_player)
        return;
    // With no video side set, a 300 by 200 stage gives a square of 300.
    const int side = m_videoSide > 0 ? m_videoSide : int(std::max(width(), height()));
    m_player->setSide(side);
}

void MagicDrawStage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    resizePlayer();
}

} // namespace lumo
