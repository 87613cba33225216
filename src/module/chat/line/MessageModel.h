#pragma once

#include <cmath>
#include <limits>
#include <memory>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace lumo {

class MessageModel;
using MessageModelPtr = std::shared_ptr<MessageModel>;

// One chat line as every chat view keeps it, and its wire record on the main connection.
// Shared by whoever holds it; every field notifies on a real change. An absent text is a null
// QString, an unset time NaN.
class MessageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString fromId READ fromId WRITE setFromId NOTIFY fromIdChanged)
    Q_PROPERTY(QString toId READ toId WRITE setToId NOTIFY toIdChanged)
    Q_PROPERTY(double timestamp READ timestamp WRITE setTimestamp NOTIFY timestampChanged)
    Q_PROPERTY(int card READ card WRITE setCard NOTIFY cardChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isPrivate READ isPrivate WRITE setIsPrivate NOTIFY isPrivateChanged)
public:
    // Routing ids of a line handed to the chat panel.
    static inline const QString ALL_CHAT = QStringLiteral("all");
    static inline const QString MAIN_CHAT = QStringLiteral("mainChat");

    explicit MessageModel(QObject* parent = nullptr);

    static MessageModelPtr make() { return std::make_shared<MessageModel>(); }

    // Reads any object; a missing or wrong-typed member gives the field's default.
    static MessageModelPtr fromAMF(const QVariantMap& object);
    static MessageModelPtr fromAMF(const QVariant& object);
    // The wire object: only the members whose conditions hold, `from` always (null when absent).
    QVariantMap toAMF() const;
    // The line's time for the dialogs: today's short time, "yesterday_at" within 24 hours, else
    // the short date; each followed by "\r\n". `nowMs` is the wall clock in ms.
    QString getDateString() const;
    QString getDateString(qint64 nowMs) const;

    const QString& id() const { return m_id; }
    const QString& fromId() const { return m_fromId; }
    const QString& toId() const { return m_toId; }
    double timestamp() const { return m_timestamp; }
    int card() const { return m_card; }
    const QString& text() const { return m_text; }
    bool isPrivate() const { return m_isPrivate; }

    void setId(const QString& v);
    void setFromId(const QString& v);
    void setToId(const QString& v);
    void setTimestamp(double v);
    void setCard(int v);
    void setText(const QString& v);
    void setIsPrivate(bool v);

    // The wire's conversions, kept apart for the readers of other records.
    static bool truth(const QVariant& v);
    // ECMAScript's ToInt32 of a number or numeric text; 0 for anything else.
    static int toInt32(const QVariant& v);
    // Text, or a number's shortest decimal text; null for anything else.
    static QString toText(const QVariant& v);

signals:
    void idChanged();
    void fromIdChanged();
    void toIdChanged();
    void timestampChanged();
    void cardChanged();
    void textChanged();
    void isPrivateChanged();

private:
    QString m_id;
    QString m_fromId;
    QString m_toId;
    double m_timestamp = std::numeric_limits<double>::quiet_NaN();
    int m_card = 0;
    QString m_text;
    bool m_isPrivate = false;
};

} // namespace lumo
