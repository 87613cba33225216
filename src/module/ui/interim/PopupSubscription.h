#pragma once

#include "module/ui/PopUp.h"

#include <QStringList>

namespace lumo {

// The follow-list dialog as far as its show-more row and its openers need it: showMoreClick
// asks the open list for its next page; the state says which list it is ("subs": whom the
// user follows, "inRoom": the room's viewers) and setUsers hands it the ids to list. The
// profiles subsystem brings the list itself.
class PopupSubscription : public PopUp {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
public:
    static inline const QString SUBS = QStringLiteral("subs");
    static inline const QString IN_ROOM = QStringLiteral("inRoom");

    explicit PopupSubscription(QQuickItem* parent = nullptr) : PopUp(parent) {}
    static void showMoreClick();

    QString currentState() const { return m_state; }
    void setCurrentState(const QString& state)
    {
        if (m_state == state)
            return;
        m_state = state;
        emit currentStateChanged();
    }
    const QStringList& users() const { return m_users; }
    void setUsers(const QStringList& ids) { m_users = ids; }

signals:
    void nextPageRequested();
    void currentStateChanged();

private:
    QString m_state;
    QStringList m_users;
};

} // namespace lumo
