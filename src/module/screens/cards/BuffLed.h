#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class BuffsGroup;

// One buff in force: the card's picture over the time left, counted down on every frame while
// it is on screen; it leaves its row when the buff ends. A tap opens the card's details (the
// VIP shop for the VIP card).
class BuffLed : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int cardType READ cardType CONSTANT)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by its row")
public:
    // A global LED carries no user id.
    BuffLed(int cardType, double startTime, const QString& userId, QQuickItem* parent = nullptr);
    ~BuffLed() override;

    int cardType() const { return m_card; }
    double startTime() const { return m_start; }
    const QString& userId() const { return m_userId; }
    QString timeText() const { return m_timeText; }
    QString pictureUrl() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);
    bool global() const { return m_global; }
    // Whether the frame handler runs.
    bool counting() const { return m_tick != 0; }

    // Time left at server time `now`: for a global LED its start less now, plus the duration
    // when it has one; for a personal one the duration less the buff's age.
    static double timeLeft(double duration, double start, double now, bool global);

    // One frame of the countdown.
    void step();
    Q_INVOKABLE void clicked();

signals:
    void userIdChanged();
    void timeTextChanged();
    void hoveredChanged();
    void ranOut(lumo::BuffLed* led);

protected:
    QUrl defaultSkinUrl() const override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void startCounting();
    void stopCounting();

    int m_card = 0;
    double m_start = 0;
    QString m_userId;
    QString m_timeText;
    bool m_global = false;
    bool m_hovered = false;
    int m_tick = 0;
};

} // namespace lumo
