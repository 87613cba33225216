#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <optional>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lumo {

// The own broadcast's counters, fed by the session's receivers while it runs; each change is
// told so the sheet follows it.
class BroadcastSummary : public QObject {
    Q_OBJECT
public:
    static BroadcastSummary* notifier();

signals:
    void changed();
};

// The summary sheet shown when the server rewards a finished own broadcast with a card: its
// minutes, viewers, likes and shares, a line naming the card and a share button.
class SwipeBroadcastEnd : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(int minutes READ minutesNow NOTIFY countersChanged)
    Q_PROPERTY(int viewersCount READ viewersNow NOTIFY countersChanged)
    Q_PROPERTY(int likes READ likesNow NOTIFY countersChanged)
    Q_PROPERTY(int shares READ sharesNow NOTIFY countersChanged)
    Q_PROPERTY(QString rewardLine READ rewardLine NOTIFY countersChanged)
    QML_ELEMENT
public:
    static inline const QString TEXT_COLOR = QStringLiteral("#757575");
    static inline const QString LINK_COLOR = QStringLiteral("#0D8DF3");
    static constexpr int TEXT_SIZE = 14;

    explicit SwipeBroadcastEnd(QQuickItem* parent = nullptr);
    ~SwipeBroadcastEnd() override;

    // The counters.
    static int likesCount();
    static void addLike();
    static const QSet<QString>& viewers();
    static int sharesCount();
    static void addShare();
    static int cardType();
    static qint64 startTime();
    static void setStartTime(qint64 ms);
    static qint64 endTime();

    // Every counter 0 and no viewer, the card -1.
    static void reset();
    // Each id once; none changes nothing.
    static void updateMyViewers(const std::optional<QStringList>& ids);
    // Whole minutes between the start and the end stamps; the arguments let a binding follow
    // both and are not read.
    static int getMinutes(qint64 start = 0, qint64 end = 0);
    // The broadcaster counts too: an empty set gives 1.
    static int getViewersCount(const QSet<QString>& set);
    // A reward with a card (not -1) stamps the end, keeps the card and shows a new sheet; a
    // reward of -1 changes nothing. The sheet shown, or null.
    static SwipeBroadcastEnd* broadcastReward(int card, qint64 endTime);

    // "N viewers" and "N likes" of the share text in the interface language.
    static QString viewersText(int n);
    static QString likesText(int n);
    // The share sheet's description.
    static QString shareDescription();

    int minutesNow() const { return getMinutes(startTime(), endTime()); }
    int viewersNow() const { return getViewersCount(viewers()); }
    int likesNow() const { return likesCount(); }
    int sharesNow() const { return sharesCount(); }
    // The reward text with the card's name as its one link ("card").
    QString rewardLine() const;

    Q_INVOKABLE void shareClicked();
    Q_INVOKABLE void cardClicked();
    Q_INVOKABLE QString str(const QString& key) const;

    // The class-wide counters back to their start, with no sheet (tests, a new module run).
    static void resetAll();

signals:
    void countersChanged();

protected:
    void skinReady() override;
};

} // namespace lumo
