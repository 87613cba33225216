#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;

namespace lumo {

// The main group of the frame, which holds the explore, room and chat screens: on every resize
// of the group (and once at start) it works out the chat column's width and re-places the top
// banner, whose width follows it.
class MainGP : public QObject {
    Q_OBJECT
public:
    explicit MainGP(QQuickItem* group, QObject* parent = nullptr);

    QQuickItem* group() const { return m_group; }
    // chatHalfW, alwaysDrawerB and chatOnMainVisible of the settings, then the banner's place.
    // Does nothing before the application object exists.
    void resized();

signals:
    void chatWidthChanged();

private:
    QPointer<QQuickItem> m_group;
};

} // namespace lumo
