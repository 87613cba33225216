#pragma once

#include "module/game/Cards.h"
#include "module/screens/cards/CardDialog.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// One rule of the card game explained: the picture of a card that stands for it, a title, the
// explanation with card links, and mostly a button to the user's own cards. Showing one drops
// an older one of the same class.
class CardExplainer : public CardDialog {
    Q_OBJECT
    Q_PROPERTY(int pictureCard READ pictureCard NOTIFY explainerChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY explainerChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY explainerChanged)
    Q_PROPERTY(QString richText READ richText NOTIFY explainerChanged)
    Q_PROPERTY(bool hasButton READ hasButton CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("a base")
public:
    static constexpr int SIZE = 320;

    CardExplainer(const QString& name, int pictureCard, bool button, QQuickItem* parent = nullptr);

    virtual int pictureCard() const { return m_pictureCard; }
    QString pictureUrl() const;
    QString titleText() const;
    // The explanation as it reads before its card references become links.
    virtual QString richText() const;
    bool hasButton() const { return m_button; }
    const QString& name() const { return m_name; }

    // Closes the explainer and opens the sticker picker on the user's cards.
    Q_INVOKABLE void myCardsClicked();

signals:
    void explainerChanged();

protected:
    QUrl contentUrl() const override;

private:
    QString m_name;
    int m_pictureCard;
    bool m_button;
};

class PopUpEnergyInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopUpEnergyInfo(QQuickItem* parent = nullptr);
    // Energy left and the maximum for my level, both through the number formatter.
    QString richText() const override;
};

class PopUpCardLevelInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopUpCardLevelInfo(QQuickItem* parent = nullptr);
    QString richText() const override { return {}; }
};

class PopUpIndelibleInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopUpIndelibleInfo(QQuickItem* parent = nullptr);
};

class PopUpProtectionInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopUpProtectionInfo(QQuickItem* parent = nullptr);
    void setProtection(double protection);
    double protection() const { return m_protection; }
    QString richText() const override;

private:
    double m_protection = CardModel::none;
};

class PopupEnergyCostInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopupEnergyCostInfo(QQuickItem* parent = nullptr);
    void setEnergyCost(const QString& cost);
    const QString& energyCost() const { return m_cost; }
    QString richText() const override;

private:
    QString m_cost;
};

class PopupMassCardDescr : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopupMassCardDescr(QQuickItem* parent = nullptr);
    void setCard(CardPtr card);
    const CardPtr& card() const { return m_card; }
    int pictureCard() const override { return m_card ? m_card->type : 0; }
    QString richText() const override;

private:
    CardPtr m_card;
};

class PopUpAttackInfo : public CardExplainer {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopUpAttackInfo(QQuickItem* parent = nullptr);
    void setAttack(double attack);
    double attack() const { return m_attack; }
    QString richText() const override;

private:
    double m_attack = CardModel::none;
};

} // namespace lumo
