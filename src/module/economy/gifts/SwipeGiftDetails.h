#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/users/User.h"

#include <optional>

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One received gift: its picture, message and sender, and what the user may do with it: sell
// an own gift, or buy another user's gift that is on sale or ask friends for it.
class SwipeGiftDetails : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY dataChanged)
    Q_PROPERTY(QString presId READ presId NOTIFY dataChanged)
    Q_PROPERTY(QString giftPicture READ giftPicture NOTIFY dataChanged)
    Q_PROPERTY(QString giftName READ giftName NOTIFY dataChanged)
    Q_PROPERTY(QString giftText READ giftText NOTIFY dataChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY dataChanged)
    Q_PROPERTY(QString moneyForGift READ moneyForGift NOTIFY dataChanged)
    Q_PROPERTY(QString fromName READ fromName NOTIFY fromChanged)
    Q_PROPERTY(bool isGiftBroken READ isGiftBroken NOTIFY dataChanged)
    Q_PROPERTY(bool sellVisible READ sellVisible NOTIFY dataChanged)
    QML_ELEMENT
public:
    static inline const QString MY_GIFT = QStringLiteral("my_gift");
    static inline const QString OTHER_GIFT = QStringLiteral("other_gift");
    static inline const QString NOT_FOR_SALE = QStringLiteral("notForSale");
    static constexpr qint64 SELL_FROM_MS = 1485948922000;

    explicit SwipeGiftDetails(QQuickItem* parent = nullptr);
    ~SwipeGiftDetails() override;

    // The record {id, date, msg, fromId, toId}; it chooses the state once.
    void setRecord(const QVariantMap& record);
    const QVariantMap& record() const { return m_record; }
    void setData(const QString& id, const QString& fromId, const QString& toId,
                 const QVariant& date, const QString& msg = {});

    // The rules, on their own.
    static bool onSale(const QString& giftId);
    static QString stateFor(const QVariantMap& record, const QString& myId);
    // True unless the own list holds a record with the same id and an equal date.
    static bool brokenIn(const QVariantList& presents, const QString& giftId, const QVariant& date);
    static bool sellRule(double date, bool broken, double coof, double money, bool male,
                         const QString& country);

    QString currentState() const { return m_state; }
    QString presId() const { return m_record.value(QStringLiteral("id")).toString(); }
    QString giftPicture() const;
    QString giftName() const;
    QString giftText() const { return m_record.value(QStringLiteral("msg")).toString(); }
    int cost() const { return m_cost; }
    QString priceText() const;
    QString moneyForGift() const { return m_money; }
    QString fromName() const { return m_from ? m_from->name() : QString(); }
    bool isGiftBroken() const { return m_broken; }
    bool sellVisible() const;

    Q_INVOKABLE void sell();
    // An own gift: the dismantle sheet over this one.
    Q_INVOKABLE void dismantle();
    Q_INVOKABLE void askFriends();
    Q_INVOKABLE void buy();
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void dataChanged();
    void fromChanged();

protected:
    void skinReady() override;

private:
    QVariantMap m_record;
    QString m_state = NOT_FOR_SALE;
    int m_cost = 0;
    QString m_money;
    bool m_broken = false;
    UserPtr m_from;
};

} // namespace lumo
