#pragma once

#include "module/game/Cards.h"
#include "module/screens/cards/CardDialog.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A card's details: picture, level, energy cost, profits, duration and description, each
// property leading to its explainer; who put the card on `toId` when opened from his LED; and
// the purchase of one pack for coins.
class PopUpCardInfo : public CardDialog {
    Q_OBJECT
    Q_PROPERTY(int cardType READ cardType NOTIFY cardChanged)
    Q_PROPERTY(QString cardName READ cardName NOTIFY cardChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY cardChanged)
    Q_PROPERTY(QString level READ level NOTIFY cardChanged)
    Q_PROPERTY(QString energyCost READ energyCost NOTIFY cardChanged)
    Q_PROPERTY(bool hasEnergyCost READ hasEnergyCost NOTIFY cardChanged)
    Q_PROPERTY(QString profits READ profits NOTIFY cardChanged)
    Q_PROPERTY(QColor profitColor READ profitColor NOTIFY cardChanged)
    Q_PROPERTY(int confuseChance READ confuseChance NOTIFY cardChanged)
    Q_PROPERTY(QString durationLine READ durationLine NOTIFY cardChanged)
    Q_PROPERTY(bool indelible READ indelible NOTIFY cardChanged)
    Q_PROPERTY(QString description READ description NOTIFY cardChanged)
    Q_PROPERTY(bool saleable READ saleable NOTIFY cardChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY cardChanged)
    Q_PROPERTY(QString amountText READ amountText NOTIFY cardChanged)
    Q_PROPERTY(bool ownerShown READ ownerShown NOTIFY ownerChanged)
    Q_PROPERTY(QString ownerLine READ ownerLine NOTIFY ownerChanged)
    QML_ELEMENT
public:
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 520;
    static inline const QString OWNER_KEY = QStringLiteral("effect_by");

    // The sale rule, the shop's too: not `nosale`, and an admin card only for a moderator.
    static bool saleRule(const CardModel& card);

    explicit PopUpCardInfo(QQuickItem* parent = nullptr);

    void setCard(CardPtr card);
    const CardPtr& card() const { return m_card; }
    void setToId(const QString& id) { m_toId = id; }
    const QString& toId() const { return m_toId; }
    // Asks who put the card on `toId`; once, after the fields are set.
    void complete();

    int cardType() const { return m_card ? m_card->type : 0; }
    QString cardName() const;
    QString pictureUrl() const;
    QString level() const;
    QString energyCost() const;
    bool hasEnergyCost() const;
    QString profits() const;
    QColor profitColor() const;
    int confuseChance() const;
    QString durationLine() const;
    bool indelible() const { return m_card && m_card->indelible; }
    QString description() const;
    bool saleable() const { return m_card && saleRule(*m_card); }
    QString priceText() const;
    QString amountText() const;
    bool ownerShown() const { return !m_ownerLine.isEmpty(); }
    const QString& ownerLine() const { return m_ownerLine; }

    Q_INVOKABLE void levelClicked();
    Q_INVOKABLE void confuseClicked();
    Q_INVOKABLE void profitsClicked();
    Q_INVOKABLE void energyCostClicked();
    Q_INVOKABLE void indelibleClicked();
    Q_INVOKABLE void massCardClicked();
    Q_INVOKABLE void buyClicked();
    Q_INVOKABLE void coinsClicked();

    // Details of the same card record stand once on the stack.
    bool compare(IPopUp* other) override;
    // The answer to "getBuffOwner": the user who put the card on `toId`.
    void ownerArrived(const QString& ownerId);

signals:
    void cardChanged();
    void ownerChanged();

protected:
    QUrl contentUrl() const override;

private:
    CardPtr m_card;
    QString m_toId;
    QString m_ownerLine;
    bool m_completed = false;
};

} // namespace lumo
