#pragma once

#include "module/ui/PopUp.h"
#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zb::time {
class Timer;
}

namespace lumo {

class MagicDrawLayer;

// What the drawing box reads of the room: the room shown, the main tile's broadcaster, and its
// video frame drawn to cover a picture (the drawn size back, none without a video).
struct MagicDrawServices {
    std::function<QString()> roomId;
    std::function<UserPtr()> target;
    std::function<std::optional<QSizeF>(QImage& into)> drawVideo;
};

// A picture item for the dialog's preview.
class MagicDrawPreview : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage picture READ picture WRITE setPicture NOTIFY pictureChanged)
    QML_ELEMENT
public:
    explicit MagicDrawPreview(QQuickItem* parent = nullptr);
    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    void paint(QPainter* painter) override;
signals:
    void pictureChanged();

private:
    QImage m_picture;
};

// Confirms a drawing with its preview and price, then sends it to the server.
class PopUpBuyMagicDraw : public PopUpSkinnable {
    Q_OBJECT
    Q_PROPERTY(int price READ price NOTIFY contentChanged)
    Q_PROPERTY(QImage preview READ preview NOTIFY contentChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY contentChanged)
    Q_PROPERTY(QString labelText READ labelText NOTIFY contentChanged)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)
    QML_ELEMENT
public:
    static constexpr int WIDTH = 300;
    static constexpr int HEIGHT = 300;
    static constexpr int PREVIEW_W = 240;
    static constexpr int PREVIEW_H = 180;
    static inline const QString SCREEN_NAME = QStringLiteral("buyMagicDraw");

    explicit PopUpBuyMagicDraw(QQuickItem* parent = nullptr);
    ~PopUpBuyMagicDraw() override;

    int price() const { return m_price; }
    QImage preview() const { return m_preview; }
    User* userObject() const { return m_user.get(); }
    const UserPtr& user() const { return m_user; }
    const QList<int>& spots() const { return m_spots; }
    const QString& roomId() const { return m_roomId; }
    QString labelText() const;
    QString buttonText() const;
    void setContent(const QImage& preview, QList<int> spots, int price, const QString& roomId,
                    UserPtr user);

    // The dialog's button: closes it; too few coins open the coins shop with the shortfall,
    // else the drawing goes to the server.
    Q_INVOKABLE void buy();

signals:
    void contentChanged();

protected:
    void skinReady() override;

private:
    int m_price = 0;
    QImage m_preview;
    UserPtr m_user;
    QList<int> m_spots;
    QString m_roomId;
    QPointer<QQuickItem> m_content;
};

// The box the user draws in over the main tile: a start prompt until the first touch, then
// the live price; 2000 ms after the finger last lifts it offers the drawing for sale.
class MagicDrawBox : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(int price READ price NOTIFY priceChanged)
    Q_PROPERTY(QString startText READ startText CONSTANT)
    QML_ELEMENT
public:
    // Moves pass on only while the canvas holds fewer sparks than this.
    static constexpr int MAX_PARTICLES = 2000;
    // Touches are taken this far up and left of the finger.
    static constexpr int TOUCH_OFFSET = 10;

    static void installServices(MagicDrawServices services);

    explicit MagicDrawBox(QQuickItem* parent = nullptr);
    ~MagicDrawBox() override;

    MagicDrawLayer* drawLayer() const { return m_layer; }
    bool started() const { return m_started; }
    int price() const { return m_price; }
    bool endPending() const;
    QString startText() const;
    // Called once the dialog is shown; the room screen removes the box then.
    std::function<void()> onFinishCallback;

    // The finger, in box coordinates.
    void press(QPointF at);
    void move(QPointF at);
    void release();
    // Cancels the end timer and destroys the canvas.
    void destroy();

    // The 240 x 180 preview: the video (or black) with the canvas over it.
    static QImage makePreview(const QImage& canvas);

signals:
    void startedChanged();
    void priceChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void touchEvent(QTouchEvent* event) override;

private:
    void end();

    MagicDrawLayer* m_layer = nullptr;
    std::unique_ptr<zb::time::Timer> m_endTimer;
    bool m_started = false;
    bool m_down = false;
    int m_price = 0;
};

} // namespace lumo
