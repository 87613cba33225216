#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "platform/amf/Value.h"

#include <optional>

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zb::time {
class Timer;
}

namespace lumo {

// One dismantle option or the won one, read by the first of card, coins, exp and money set.
struct DismantleReward {
    enum class Kind { None, Card, Coins, Exp, Money };
    Kind kind = Kind::None;
    int card = 0;
    double count = 0;
    double amount = 0; // coins, experience or money

    static DismantleReward read(const QVariantMap& option);
    QString picture() const;
    QString text() const;
};

// Turns one of the user's own gifts into a random reward: the server offers up to four, the
// gift breaks, and the sheet shows what was won. The reward itself comes by the server's pushes.
class SwipeDismantleGift : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(QVariantList slotList READ slotList NOTIFY slotsChanged)
    Q_PROPERTY(QString pic READ pic NOTIFY picChanged)
    Q_PROPERTY(QString giftPicture READ giftPicture NOTIFY picChanged)
    Q_PROPERTY(bool breaking READ breaking NOTIFY effectsChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY effectsChanged)
    Q_PROPERTY(bool showingResult READ showingResult NOTIFY effectsChanged)
    QML_ELEMENT
public:
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString FINISH = QStringLiteral("finish");
    static constexpr int SLOTS = 4;
    static constexpr int SOUND_DELAY_MS = 500;
    static constexpr int BREAK_MS = 600;
    static constexpr int FADE_MS = 400;
    static constexpr int SHOW_RESULT_MS = 400;

    explicit SwipeDismantleGift(QQuickItem* parent = nullptr);
    ~SwipeDismantleGift() override;

    // The gift's id, its sender's id and its date as the record holds it; asks for the offer.
    void setData(const QString& gift, const QString& fromId, const QVariant& date);

    static QString chanceKey(double chanse);
    static QString picScale(const QString& resolution);

    QString currentState() const { return m_state; }
    // Per slot: pic, descr, prob, card (0 unless a card), dimmed, grey; empty maps when unused.
    QVariantList slotList() const;
    QString pic() const { return m_pic; }
    QString giftPicture() const;
    bool breaking() const { return m_breaking; }
    bool fading() const { return m_fading; }
    bool showingResult() const { return m_showingResult; }
    const QVariantList& dismantleData() const { return m_options; }
    const std::optional<QVariantMap>& dismantleResult() const { return m_result; }
    int wonSlot() const { return m_wonSlot; }
    bool soundPlayed() const { return m_soundPlayed; }

    // The main button: dismantle in "normal", close in "finish".
    Q_INVOKABLE void mainClicked();
    Q_INVOKABLE void slotClicked(int index);
    Q_INVOKABLE QString str(const QString& key) const;

    // The server's answers, also for the stand-in's tests.
    void offerArrived(const zb::amf::Value& options);
    void resultArrived(const zb::amf::Value& won);

signals:
    void currentStateChanged();
    void slotsChanged();
    void picChanged();
    void effectsChanged();
    void breakSound();

protected:
    void skinReady() override;
    double getPaddingTop() const override;

private:
    void setState(const QString& state);
    void dismantle();
    void showResult();
    void fadeEnded();

    QString m_gift;
    QString m_fromId;
    QVariant m_date;
    QString m_state = LOADING;
    zb::amf::Value m_rawOptions; // echoed back exactly as received
    QVariantList m_options;
    std::optional<QVariantMap> m_result;
    QString m_pic;
    int m_wonSlot = -1;
    bool m_breaking = false;
    bool m_fading = false;
    bool m_showingResult = false;
    bool m_resultShown = false;
    bool m_soundPlayed = false;
    zb::time::Timer* m_breakTimer = nullptr;
    zb::time::Timer* m_fadeTimer = nullptr;
    zb::time::Timer* m_showTimer = nullptr;
};

} // namespace lumo
