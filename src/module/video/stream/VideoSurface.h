#pragma once

#include "platform/media/Playback.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>

namespace lumo {

// Draws a feed's newest picture, or a fixed picture, stretched over the item. The picture is
// handed to the scene graph as it came: the upload is the renderer's only copy.
class VideoSurface : public QQuickItem {
    Q_OBJECT
public:
    explicit VideoSurface(QQuickItem* parent = nullptr);

    // Not owned; none shows nothing.
    void attach(zb::media::FrameFeed* feed);
    void detach() { attach(nullptr); }
    zb::media::FrameFeed* feed() const { return m_feed; }
    // A picture of its own, shown while no feed is attached.
    void setImage(const QImage& picture);
    const QImage& image() const { return m_picture; }
    // Size of the picture shown now; empty before the first.
    QSize frameSize() const { return m_picture.size(); }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void show(const QImage& picture);

    QPointer<zb::media::FrameFeed> m_feed;
    QImage m_picture;
    QImage m_own;
    bool m_newPicture = false;
};

} // namespace lumo
