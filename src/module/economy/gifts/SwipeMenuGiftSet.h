/*
 * Declares the sheet for one gift set and the two kinds of item it lays on the banner, buy buttons
 * and price blocks. Both items take copies of their entry or block when made, and look current
 * prices up in the SwipeGiftShop registry by set id. The sheet announces changes through two
 * signals: currentStateChanged for loading and placement, and tick for the countdown. What happens
 * after a tap on a single gift or a bonus card is supplied from outside through the static
 * Openers.
 */
#pragma once

#include "module/economy/gifts/GiftSets.h"
#include "module/economy/gifts/SetTop.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A buy button on a set's banner: one gift, or the whole set.
class BuyGiftButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString priceText READ priceText CONSTANT)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QColor strokeColor READ strokeColor CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("made by the set sheet")
public:
    static constexpr double HEIGHT = 36;

    BuyGiftButton(const SetButtonEntry& entry, const UserPtr& toUser, const QString& setId,
                  QQuickItem* parent = nullptr);

    const SetButtonEntry& entry() const { return m_entry; }
    const UserPtr& toUser() const { return m_toUser; }
    QString setId() const { return m_setId; }
    // The price as the number formatter writes it; a gift the catalogue lacks shows its id.
    QString priceText() const;
    double cornerRadius() const;
    QColor backgroundColor() const;
    QColor strokeColor() const;
    Q_INVOKABLE void clicked();

protected:
    QUrl defaultSkinUrl() const override;

private:
    // A copy, so the button does not depend on the list it was placed from.
    SetButtonEntry m_entry;
    UserPtr m_toUser;
    // The set whose sheet carries the button. For a whole-set button the set looked up for the
    // price is named by the entry's price field instead.
    QString m_setId;
};

// The price block above a whole-set button: the set's price beside the sum of the singles.
class SetPrices : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString fullPriceText READ fullPriceText CONSTANT)
    Q_PROPERTY(QString sumPriceText READ sumPriceText CONSTANT)
    Q_PROPERTY(QColor textColor READ textColorValue CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("made by the set sheet")
public:
    static constexpr double WIDTH = 285;
    static constexpr double HEIGHT = 36;

    SetPrices(const QString& setId, const SetPriceBlock& block, qint64 textColor,
              QQuickItem* parent = nullptr);
    const SetPriceBlock& block() const { return m_block; }
    QString fullPriceText() const;
    QString sumPriceText() const;
    // Masks to 24 bits, so the default of -1 gives white.
    QColor textColorValue() const { return QColor::fromRgb(QRgb(m_textColor) & 0xFFFFFF); }

protected:
    QUrl defaultSkinUrl() const override;

private:
    QString m_setId;
    SetPriceBlock m_block;
    qint64 m_textColor = -1;
};

// One gift set for one recipient: its banner with the buy buttons, the countdown and the bonus.
class SwipeMenuGiftSet : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(QString setName READ setName CONSTANT)
    Q_PROPERTY(bool hasEnd READ hasEnd NOTIFY currentStateChanged)
    Q_PROPERTY(bool countdownShown READ countdownShown NOTIFY tick)
    Q_PROPERTY(QString timeLeft READ timeLeft NOTIFY tick)
    Q_PROPERTY(double timerX READ timerX CONSTANT)
    Q_PROPERTY(double timerY READ timerY CONSTANT)
    Q_PROPERTY(QColor timerFill READ timerFill CONSTANT)
    Q_PROPERTY(QColor timerStroke READ timerStroke CONSTANT)
    Q_PROPERTY(QColor timerTextColor READ timerTextColor CONSTANT)
    Q_PROPERTY(double bannerHeight READ bannerHeight NOTIFY currentStateChanged)
    Q_PROPERTY(bool bonusActive READ bonusActive NOTIFY currentStateChanged)
    QML_ELEMENT
public:
    // How long updateState waits before trying again while the sheet slides.
    static constexpr int SLIDE_RECHECK_MS = 400;

    // Where a single gift goes on: the details for oneself, the send form for another user.
    struct Openers {
        // Each hook may stay unset; the tap it serves then does nothing.
        std::function<void(const QString& giftId)> detailsForSelf;
        std::function<void(const QString& giftId, const UserPtr& to)> sendForm;
        std::function<void(int card)> cardDetails;
    };
    // Replaces all three hooks together, so one left out of the new value is cleared.
    static void setOpeners(Openers openers);
    static const Openers& openers();

    explicit SwipeMenuGiftSet(QQuickItem* parent = nullptr);
    ~SwipeMenuGiftSet() override;

    const UserPtr& user() const { return m_user; }
    // Call it before setSetId: buttons already placed keep the recipient they were made with.
    void setUser(const UserPtr& user) { m_user = user; }
    QString setId() const { return m_setId; }
    void setSetId(const QString& setId);
    std::optional<SetData> setData() const;
    QString setName() const;

    // Either "loading" or "normal"; the buttons exist from the first "normal" on.
    QString currentState() const { return m_state; }
    Q_INVOKABLE QString str(const QString& key) const;
    void updateState();
    void setShowed(bool showed) override;
    bool compare(IPopUp* other) override;

    bool hasEnd() const;
    // Turns false when frame() sees the end pass, and the skin learns of it through the tick
    // emitted in that same frame.
    bool countdownShown() const { return hasEnd() && !m_ended; }
    QString timeLeft() const;
    // The style holds separate timer coordinates for the sheet and for the shop tile, which reads
    // timerX and timerY.
    double timerX() const { return m_style.timerSetX; }
    double timerY() const { return m_style.timerSetY; }
    QColor timerFill() const;
    QColor timerStroke() const;
    QColor timerTextColor() const;
    double bannerHeight() const;
    bool bonusActive() const;
    Q_INVOKABLE void bonusClicked();

    QList<BuyGiftButton*> buttons() const;
    // Null until the items are placed.
    SetTop* topList() const { return m_top; }
    QList<SetPrices*> priceBlocks() const;

    static void resetAll();

signals:
    void currentStateChanged();
    void tick();

protected:
    void skinReady() override;

private:
    void placeButtons();
    void attachCanvas();
    void frame();

    UserPtr m_user;
    QString m_setId;
    SetTopStyle m_style;
    QString m_state = QStringLiteral("loading");
    // Set on the first placement and never cleared, so the items are made once and the countdown
    // starts with them.
    bool m_placed = false;
    // Latched once the end has passed: a later load that moves the end date does not bring the
    // countdown back in this sheet.
    bool m_ended = false;
    QTimer m_recheck;
    // Null until skinReady has built the content; attachCanvas checks it.
    QPointer<QQuickItem> m_content;
    // Price blocks and buttons in the order they were placed. The sheet is their QObject parent
    // and the canvas their visual one.
    QList<QPointer<QQuickItem>> m_canvasItems;
    QPointer<SetTop> m_top;
};

} // namespace lumo
