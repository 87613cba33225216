#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace lumo {

// Shows a picture as a texture, stretched or zoomed over the item, as a rectangle or an
// ellipse, optionally greyed at half opacity; without a picture, a placeholder colour. Views
// that show one picture at one size in one window share one texture.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
public:
    enum class Shape { Rect, Ellipse };
    enum class Fit { Stretch, Zoom };

    explicit PictureItem(QQuickItem* parent = nullptr);

    const QImage& shownPicture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QColor placeholderFill() const { return m_placeholder; }
    bool greyed() const { return m_grey; }
    void setShowed(bool showed);

    // What one frame draws at a pixel size (also what tests look at).
    QImage rendition(QSize pixels) const;
    // Textures in the window's cache (a test looks at sharing).
    static int sharedTextureCount();

signals:
    void pictureChanged();

protected:
    void showPicture(const QImage& picture);
    void setPlaceholderFill(const QColor& fill);
    void setShape(Shape shape);
    void setFit(Fit fit);
    void setGrey(bool grey);

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    QString renditionKey(QSize pixels) const;

    QImage m_picture;
    QColor m_placeholder = QColor(255, 255, 255, 51);
    Shape m_shape = Shape::Rect;
    Fit m_fit = Fit::Stretch;
    bool m_grey = false;
};

} // namespace lumo
