/*
 * A sheet that is in one of four named states and tells QML through a notify signal when the state
 * changes.
 */
#pragma once

#include "module/screens/interim/Placeholders.h"

#include <QString>
#include <QStringList>

namespace lumo {

// The change-avatar sheet in one of its states.
class SwipeChangeAvatar : public InterimSheet {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
public:
    static const QStringList& states()
    {
        static const QStringList s{QStringLiteral("default"), QStringLiteral("failAvatar"),
                                   QStringLiteral("failAvatarNoPhoto"),
                                   QStringLiteral("failServerLoad")};
        return s;
    }
    explicit SwipeChangeAvatar(QQuickItem* parent = nullptr)
        : InterimSheet(QStringLiteral("changeAvatar"), parent)
    {
    }
    QString currentState() const { return m_state; }
    void setCurrentState(const QString& state)
    {
        // An unknown name is dropped, so m_state holds one of the listed names at all times.
        if (m_state == state || !states().contains(state))
            return;
        m_state = state;
        emit currentStateChanged();
    }

signals:
    void currentStateChanged();

private:
    // The first entry of states() is the starting state, so reordering that list changes how a new
    // sheet opens.
    QString m_state = states().first();
};

} // namespace lumo
