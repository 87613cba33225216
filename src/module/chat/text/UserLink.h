#pragma once

#include "module/users/User.h"

#include <QMetaObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A user's level heart and name side by side, 2 points apart; the name fainter while the user
// is offline and underlined under the pointer.
class UserLink : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY userChanged)
    Q_PROPERTY(int nickColor READ nickColor WRITE setNickColor NOTIFY nickColorChanged)
    Q_PROPERTY(bool isOver READ isOver NOTIFY isOverChanged)
public:
    static constexpr double HEART_W = 27;
    static constexpr double HEART_H = 24;
    static constexpr double GAP = 2;

    explicit UserLink(QQuickItem* parent = nullptr);
    ~UserLink() override;

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user);
    QString label() const { return m_user ? m_user->name() : QString(); }
    int nickColor() const { return m_nickColor; }
    void setNickColor(int color);
    bool isOver() const { return m_isOver; }

    static double getNickAlpha(bool online) { return online ? 0.9 : 0.5; }
    // -1 (unset) is black.
    static quint32 getNickColor(int nickColor) { return nickColor == -1 ? 0 : quint32(nickColor); }
    // The name's colour with its alpha as drawn.
    QColor nameColor() const;

    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void pointerLeft();

    void paint(QPainter* painter) override;

signals:
    void userChanged();
    void nickColorChanged();
    void isOverChanged();

protected:
    void hoverEnterEvent(QHoverEvent*) override { pointerEntered(); }
    void hoverLeaveEvent(QHoverEvent*) override { pointerLeft(); }

private:
    void refresh();

    UserPtr m_user;
    int m_nickColor = -1;
    bool m_isOver = false;
    QList<QMetaObject::Connection> m_watch;
};

} // namespace lumo
