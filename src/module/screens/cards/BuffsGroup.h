#pragma once

#include "module/game/Buffs.h"
#include "module/screens/cards/CardLedsLayout.h"

#include <optional>

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class BuffLed;

// A row of buff LEDs for one user: the global buffs running now and the user's buffs in force,
// the VIP LED first, laid out by `layout`. It shows its last assignment of `buffs`, less the
// LEDs that ran out since; it does not follow the buffs by itself.
class BuffsGroup : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(lumo::CardLedsLayout* layout READ layout CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    QML_ELEMENT
public:
    static constexpr unsigned TEXT_COLOR = 0xEEEEEE;

    explicit BuffsGroup(QQuickItem* parent = nullptr);
    ~BuffsGroup() override;

    const std::optional<BuffMap>& buffs() const { return m_buffs; }
    // Rebuilds the row; none shows the global buffs alone.
    void setBuffs(const std::optional<BuffMap>& buffs);
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& id);
    bool isEmpty() const { return m_empty; }
    CardLedsLayout* layout() const { return m_layout; }
    QColor textColor() const { return QColor::fromRgb(TEXT_COLOR); }

    // The LEDs in row order.
    QList<BuffLed*> leds() const;
    // Rounds a start to the nearest whole second, as the server's clock counts.
    static double roundStart(double start);
    // The layout pass at the current width; a few LEDs, so it runs at once on every change.
    void relayout();

signals:
    void userIdChanged();
    void isEmptyChanged();

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void rebuild();
    void append(BuffLed* led, bool front);
    void removeLed(BuffLed* led);
    void setEmpty(bool empty);

    std::optional<BuffMap> m_buffs;
    QString m_userId;
    bool m_empty = true;
    CardLedsLayout* m_layout;
};

} // namespace lumo
