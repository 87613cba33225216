#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumo {

// One line of a user's activity log as the viewer shows it: the time, the coin and experience
// changes, then the sentence with its placeholders filled. Outside text stays plain text here;
// toHtml escapes it.
struct LogPiece {
    enum class Kind { System, Normal, Gain, Loss, Coin, Sentence };
    Kind kind = Kind::Normal;
    QString text;
};

struct LogValue {
    enum class Kind { Text, User, Card, Gift };
    Kind kind = Kind::Text;
    QString text; // the shown text of a text or a card
    QString id;   // a user's id, a card's type or a gift's id
};

struct ActivityLine {
    qint64 time = 0; // Unix seconds
    QString key;
    QHash<QString, LogValue> values;
    QList<LogPiece> pieces; // the time, the changes and the sentence, in order
    bool valid = false;
};

class ActivityLog {
public:
    static inline const QString COIN_GLYPH = QString(QChar(0xE806));
    static inline const QString GIFT_SET_KEY = QStringLiteral("log_buy_gift_set");

    // The texts a line needs: a resource's text (the key when missing), a formatted count and
    // a local time.
    struct Texts {
        std::function<std::optional<QString>(const QString& key)> text;
        std::function<QString(qint64 n)> count;
        std::function<QString(qint64 seconds)> time;
    };

    // The ids of users named in the lines (fields after the first, 32 characters, not starting
    // with a capital letter), each once.
    static QStringList userIds(const QStringList& lines);
    // Reads one line; a line without its 10-digit time gives an invalid line.
    static ActivityLine parse(const QString& line, const Texts& texts);
    // The line as rich text; `userName` gives a user's shown name (empty when unknown).
    static QString toHtml(const ActivityLine& line,
                          const std::function<QString(const QString& uid)>& userName,
                          const std::function<QString(const QString& giftId)>& giftUrl);
};

} // namespace lumo
