#pragma once

#include "module/ui/PopUp.h"

namespace lumo {

// The coins shop and the VIP screen as far as the overlay stack opens them: plain dialogs that
// read `reason` from their metaData. The economy subsystem brings their content.
class PopupShortStore : public PopUp {
    Q_OBJECT
    Q_PROPERTY(
        QString currentState READ currentState WRITE setCurrentState NOTIFY currentStateChanged)
    QML_ELEMENT
public:
    explicit PopupShortStore(QQuickItem* parent = nullptr) : PopUp(parent) {}
    QString currentState() const { return m_state; }
    void setCurrentState(const QString& s)
    {
        if (m_state == s)
            return;
        m_state = s;
        emit currentStateChanged();
    }
    QString reason() const { return metaData().value(QStringLiteral("reason")).toString(); }

signals:
    void currentStateChanged();

private:
    QString m_state;
};

class PopupBuyVIP : public PopUp {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopupBuyVIP(QQuickItem* parent = nullptr) : PopUp(parent) {}
    QString reason() const { return metaData().value(QStringLiteral("reason")).toString(); }
};

} // namespace lumo
