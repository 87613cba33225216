#pragma once

#include <QObject>
#include <QVariantMap>

namespace lumo {

// One ban tariff: its price in coins and the ban's duration as the server states it.
class UsersBanElement : public QObject {
    Q_OBJECT
    Q_PROPERTY(int cost READ cost WRITE setCost NOTIFY costChanged)
    Q_PROPERTY(int time READ time WRITE setTime NOTIFY timeChanged)
public:
    explicit UsersBanElement(const QVariantMap& entry = {}, QObject* parent = nullptr);

    int cost() const { return m_cost; }
    int time() const { return m_time; }
    void setCost(int v);
    void setTime(int v);

signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void costChanged();
    void timeChanged();

private:
    int m_cost = 0;
    int m_time = 0;
};

} // namespace lumo
