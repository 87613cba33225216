#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"
#include "platform/time/Timer.h"

#include <optional>

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the server's answer puts in the rows: ids for places 1 to 5 (each once, in order),
// the next-place text of the own row among them, and the own row below.
struct TopFill {
    enum class Own { LaidOut, Hidden, Place, NotInTop };
    QStringList ids;
    int ownIndex = -1;      // the signed-in user's row among the five
    QString ownIndexToNext; // its next-place text, empty when none
    Own own = Own::LaidOut;
    double ownPlace = -1;
    QString ownToNext; // the own row's text, empty when none

    static constexpr int MIN_TO_NEXT = 100;
    static TopFill fromAnswer(const QVariantMap& answer, const QString& myId);
};

// One row of the top list: a user with his place and how far he is from the next one.
class TopResult : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY rowChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY rowChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY rowChanged)
    Q_PROPERTY(QString placeText READ placeText NOTIFY rowChanged)
    Q_PROPERTY(QString toNextPlace READ toNextPlace NOTIFY rowChanged)
    Q_PROPERTY(QColor nameColor READ nameColor NOTIFY rowChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by the top list")
public:
    explicit TopResult(double place, QQuickItem* parent = nullptr);

    const UserPtr& user() const { return m_user; }
    void setUser(const UserPtr& user);
    double place() const { return m_place; }
    void setPlace(double place);
    int nickColor() const { return m_nickColor; }
    void setNickColor(int colour);
    QString userName() const { return m_user ? m_user->name() : QString(); }
    QString avatar() const { return m_user ? m_user->avatar() : QString(); }
    bool hasUser() const { return bool(m_user); }
    QString placeText() const;
    QString toNextPlace() const { return m_toNext; }
    void setToNextPlace(const QString& text);
    QColor nameColor() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);
    Q_INVOKABLE void clicked();

signals:
    void rowChanged();
    void hoveredChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    UserPtr m_user;
    double m_place;
    int m_nickColor = -1;
    QString m_toNext;
    bool m_hovered = false;
};

// The five best givers of a set and the signed-in user's own place; asked once, 420 ms after
// the list is made.
class SetTop : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(bool ownRowShown READ ownRowShown NOTIFY filled)
    QML_ELEMENT
    QML_UNCREATABLE("made by the set sheet")
public:
    static constexpr qint64 ASK_DELAY_MS = 420;

    explicit SetTop(const QString& setId, QQuickItem* parent = nullptr);
    ~SetTop() override;

    QString setId() const { return m_setId; }
    int nickColor() const { return m_nickColor; }
    QList<TopResult*> rows() const;
    TopResult* ownRow() const { return m_own; }
    bool ownRowShown() const { return m_ownShown; }
    void loadTop();
    // The server's answer (none: the rows stay as laid out).
    void answered(const std::optional<QVariantMap>& answer);

signals:
    void filled();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    void attachRows();

    QString m_setId;
    int m_nickColor = -1;
    QList<QPointer<TopResult>> m_rows;
    QPointer<TopResult> m_own;
    bool m_ownShown = true;
    zb::time::Timer m_ask;
};

} // namespace lumo
