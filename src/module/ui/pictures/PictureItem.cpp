/*
 * Paints a picture or a colour into an image of the item's exact device-pixel size and shows it as
 * a scene graph texture. The setters only store state and ask for an update; updatePaintNode then
 * turns that state into a key and takes the texture for it from a cache per window, painting on a
 * miss. Nodes own textures through shared pointers while the cache holds weak ones, so a texture
 * goes with the last node that shows it.
 */
#include "module/ui/pictures/PictureItem.h"

#include "module/ui/pictures/Filters.h"

#include <memory>
#include <mutex>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace lumo {

namespace {

// Textures by rendition, per window; a texture lives while a node shows it.
struct TextureCache {
    // Guards the map, because updatePaintNode can run on a render thread, and windows may have one
    // each.
    std::mutex mutex;
    QHash<QQuickWindow*, QHash<QString, std::weak_ptr<QSGTexture>>> byWindow;
};

TextureCache& textures()
{
    static TextureCache c;
    return c;
}

// Keeps the texture alive for its image child, which holds only a plain pointer to it; the key
// tells which rendition that is.
class PictureNode : public QSGNode {
public:
    explicit PictureNode(QSGImageNode* image) : image(image) { appendChildNode(image); }
    QSGImageNode* image;
    std::shared_ptr<QSGTexture> texture;
    QString key;
};

} // namespace

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PictureItem::setShowed(bool showed)
{
    setVisible(showed);
    // A hidden item gives up its place in layouts.
    setImplicitSize(showed ? implicitWidth() : 0, showed ? implicitHeight() : 0);
}

int PictureItem::sharedTextureCount()
{
    std::lock_guard lock(textures().mutex);
    // Expired entries stay in the map until a later miss in their window, so they are skipped
    // here.
    int n = 0;
    for (const auto& perWindow : std::as_const(textures().byWindow))
        for (const auto& weak : perWindow)
            n += !weak.expired();
    return n;
}

void PictureItem::showPicture(const QImage& picture)
{
    // Copies of one QImage share a cacheKey, so showing the same picture again neither repaints
    // nor signals.
    if (picture.cacheKey() == m_picture.cacheKey() && picture.isNull() == m_picture.isNull())
        return;
    m_picture = picture;
    update();
    emit pictureChanged();
}

void PictureItem::setPlaceholderFill(const QColor& fill)
{
    if (fill == m_placeholder)
        return;
    m_placeholder = fill;
    update();
}

void PictureItem::setShape(Shape shape)
{
    m_shape = shape;
    update();
}

void PictureItem::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void PictureItem::setGrey(bool grey)
{
    if (grey == m_grey)
        return;
    m_grey = grey;
    update();
}

void PictureItem::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    // A move alone changes neither the rendition nor the node's rectangle, which is in item
    // coordinates.
    if (now.size() != before.size())
        update();
}

// Whatever changes the pixels must be part of this key, or views would share a wrong texture. The
// default placeholder in a 100 x 100 ellipse, stretched and not grey, gives
// "c33ffffff|100x100|100"; the colour is left out when a picture covers it.
QString PictureItem::renditionKey(QSize pixels) const
{
    const QString what = m_picture.isNull()
                             ? QStringLiteral("c") + QString::number(m_placeholder.rgba(), 16)
                             : QStringLiteral("p") + QString::number(m_picture.cacheKey());
    return what + u'|' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) +
           u'|' + QString::number(int(m_shape)) + QString::number(int(m_fit)) +
           QString::number(int(m_grey));
}

QImage PictureItem::rendition(QSize pixels) const
{
    if (pixels.isEmpty())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, pixels.width(), pixels.height());
    if (m_shape == Shape::Ellipse) {
        QPainterPath clip;
        clip.addEllipse(area);
        p.setClipPath(clip);
    }
    if (m_picture.isNull()) {
        p.fillRect(area, m_placeholder);
    } else if (m_fit == Fit::Stretch) {
        p.drawImage(area, m_picture);
    } else {
        // The larger ratio covers the area: a 200 x 100 picture on 100 x 100 gets scale 1 and
        // starts at x = -50, losing 50 pixels on each side.
        const double s =
            std::max(area.width() / m_picture.width(), area.height() / m_picture.height());
        const QSizeF drawn(m_picture.width() * s, m_picture.height() * s);
        p.drawImage(QRectF(QPointF((area.width() - drawn.width()) / 2,
                                   (area.height() - drawn.height()) / 2),
                           drawn),
                    m_picture);
    }
    // Painting must be finished before the image is converted or handed out.
    p.end();
    return m_grey ? greyHalf(out).convertToFormat(QImage::Format_ARGB32_Premultiplied) : out;
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* win = window();
    const qreal dpr = win ? win->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that a fractional size is not short of pixels: 45 units at ratio 1.5 make
    // 67.5, so 68.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (!win || pixels.isEmpty()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<PictureNode*>(old);
    if (!node) {
        QSGImageNode* image = win->createImageNode();
        // The texture may be shared with other nodes, so this node must not delete it.
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Linear);
        node = new PictureNode(image);
    }
    const QString key = renditionKey(pixels);
    // A new node's key is empty, which no rendition key is, so its first pass always fetches a
    // texture.
    if (key != node->key) {
        std::shared_ptr<QSGTexture> texture;
        {
            std::lock_guard lock(textures().mutex);
            auto& perWindow = textures().byWindow[win];
            texture = perWindow.value(key).lock();
            if (!texture) {
                texture.reset(win->createTextureFromImage(rendition(pixels)));
                perWindow.insert(key, texture);
                // Expired entries go as new ones come.
                for (auto it = perWindow.begin(); it != perWindow.end();)
                    it = it.value().expired() ? perWindow.erase(it) : std::next(it);
                // The property marks the window as connected, so that later misses do not add the
                // handler again.
                if (!win->property("zbPictureTextures").toBool()) {
                    win->setProperty("zbPictureTextures", true);
                    QObject::connect(
                        win, &QQuickWindow::sceneGraphInvalidated, win,
                        [win] {
                            // Runs directly on the emitting thread, so the window's entries are
                            // gone before its scene graph could be built anew.
                            std::lock_guard lock(textures().mutex);
                            textures().byWindow.remove(win);
                        },
                        Qt::DirectConnection);
                }
            }
        }
        node->texture = texture;
        node->key = key;
        node->image->setTexture(texture.get());
        node->image->markDirty(QSGNode::DirtyMaterial);
    }
    // Set on every pass, because widths such as 99.6 and 99.8 can round up to one key yet need
    // different rectangles.
    node->image->setRect(boundingRect());
    return node;
}

} // namespace lumo
