#pragma once

#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <memory>

#include <QImage>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// What the like needs of the room screen: the broadcaster on its main tile, and a heart flown
// over the room from the button's place.
struct LikeServices {
    std::function<UserPtr()> mainBroadcaster;
    std::function<void(const QImage& heart)> flyHeart;
};

// Likes the broadcast on the room's main tile: costs energy, flies the own level's heart, uses
// up one of the broadcast's likes and tells the server. Shows the likes left.
class LikeButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int likesLeft READ likesLeft WRITE setLikesLeft NOTIFY likesLeftChanged)
    QML_ELEMENT
public:
    static constexpr int HEIGHT = 34;

    static void installServices(LikeServices services);
    // The like action; true when the like went out.
    static bool like();

    explicit LikeButton(QQuickItem* parent = nullptr);

    int likesLeft() const { return m_likesLeft; }
    void setLikesLeft(int n);

signals:
    void likesLeftChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_likesLeft = 0;
};

} // namespace lumo
