/*
 * Turns pictures from a frame feed, or a fixed one, into a texture for the Qt Quick scene graph.
 * attach(), setImage() and the feed's signal lead to show(), which stores the picture, marks it
 * new and asks for a repaint. updatePaintNode() uploads only when that mark is set, so a mere
 * resize reuses the texture.
 */
#include "module/video/stream/VideoSurface.h"

#include <memory>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace lumo {

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents);
}

void VideoSurface::attach(zb::media::FrameFeed* feed)
{
    if (m_feed == feed)
        return;
    if (m_feed)
        m_feed->disconnect(this);
    m_feed = feed;
    if (feed) {
        connect(feed, &zb::media::FrameFeed::frame, this, &VideoSurface::show);
        connect(feed, &QObject::destroyed, this, [this] { show(m_own); });
        show(feed->lastFrame());
    } else {
        show(m_own);
    }
}

void VideoSurface::setImage(const QImage& picture)
{
    m_own = picture;
    if (!m_feed)
        show(m_own);
}

void VideoSurface::show(const QImage& picture)
{
    if (picture.isNull() && m_picture.isNull())
        return;
    m_picture = picture;
    m_newPicture = true;
    update();
}

namespace {
// Holds the texture of the picture shown: the image node does not own it.
struct SurfaceNode : QSGNode {
    std::unique_ptr<QSGTexture> texture;
    QSGImageNode* image = nullptr;
};
} // namespace

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SurfaceNode*>(old);
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new SurfaceNode;
        node->image = window()->createImageNode();
        node->image->setFiltering(QSGTexture::Linear);
        node->appendChildNode(node->image);
        // A new node has no texture yet, even when the picture was already uploaded for an earlier
        // node.
        m_newPicture = true;
    }
    if (m_newPicture) {
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(m_picture));
        node->image->setTexture(texture.get());
        // The old texture is freed only here, after the image node points to the new one.
        node->texture = std::move(texture);
        m_newPicture = false;
    }
    node->image->setRect(boundingRect());
    return node;
}

} // namespace lumo
