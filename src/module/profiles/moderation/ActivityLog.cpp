/*
 * Turns raw log lines, fields split by "|", into coloured, escaped rich text in two steps. parse
 * reads the time and text key from the first field, sorts each further field by its shape into
 * named values or number changes, and ends with the sentence, its placeholders still open. toHtml
 * then walks the pieces in order and fills those placeholders from the values, asking the caller
 * for user names and gift pictures. userIds scans the same lines beforehand, so that a caller can
 * load the users before toHtml needs their names.
 */
#include "module/profiles/moderation/ActivityLog.h"

#include <QRegularExpression>
#include <QSet>

namespace lumo {

namespace {

QString textOf(const ActivityLog::Texts& t, const QString& key)
{
    if (!t.text)
        return key;
    return t.text(key).value_or(key);
}

LogValue plain(const QString& text)
{
    return {LogValue::Kind::Text, text, {}};
}

bool isCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// Gives none unless the whole string is a number that fits 64 bits, so "12x", an empty string and
// an overflow all fail.
std::optional<qint64> integer(const QString& s)
{
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// a<letter>b with both sides whole numbers; none otherwise.
std::optional<std::pair<qint64, qint64>> change(const QString& token, QChar letter)
{
    const qsizetype at = token.indexOf(letter);
    // The letter must have something before it: "M20" gives none, while "100M-20" gives 100 and
    // -20.
    if (at <= 0)
        return std::nullopt;
    const auto a = integer(token.left(at));
    const auto b = integer(token.mid(at + 1));
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

// Writes a change as old value, difference and result: 100 and 20 become "100", "+20" and " =
// 120". A negative difference brings its own minus sign, and zero is shown as a loss.
void addChange(QList<LogPiece>& pieces, qint64 a, qint64 b)
{
    pieces.append({LogPiece::Kind::Normal, QString::number(a)});
    if (b > 0)
        pieces.append({LogPiece::Kind::Gain, u'+' + QString::number(b) + QStringLiteral("\t ")});
    else
        pieces.append({LogPiece::Kind::Loss, QString::number(b) + QStringLiteral("\t ")});
    pieces.append({LogPiece::Kind::Normal,
                   QStringLiteral(" = ") + QString::number(a + b) + QStringLiteral(" \t ")});
}

// A minus counts only with a digit behind it, so "-5" passes and "-" does not.
bool startsWithNumber(const QString& s)
{
    return !s.isEmpty() &&
           (s.at(0).isDigit() || (s.size() > 1 && s.at(0) == u'-' && s.at(1).isDigit()));
}

} // namespace

QStringList ActivityLog::userIds(const QStringList& lines)
{
    QStringList out;
    QSet<QString> seen;
    // Goes from the last line to the first, the order in which PopUpLogs::render shows them.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QStringList fields = lines.at(i).split(u'|');
        for (qsizetype f = 1; f < fields.size(); ++f) {
            const QString& id = fields.at(f);
            // The length test comes first, so at(0) is never reached on an empty field. The
            // capital test keeps out fields that start with a type letter, such as C or G, and
            // happen to be 32 long.
            if (id.size() == 32 && !isCapital(id.at(0)) && !seen.contains(id)) {
                seen.insert(id);
                out.append(id);
            }
        }
    }
    return out;
}

ActivityLine ActivityLog::parse(const QString& text, const Texts& texts)
{
    ActivityLine line;
    const QStringList fields = text.split(u'|');
    // Splitting keeps empty parts, so even an empty text has a first field.
    const QString& head = fields.first();
    static const QRegularExpression time(QStringLiteral("^[0-9]{10}"));
    if (!time.match(head).hasMatch())
        return line;
    line.valid = true;
    line.time = head.left(10).toLongLong();
    // With a head of ten digits and "log_x", the digits are the time and "log_x" is the key of the
    // sentence.
    line.key = head.mid(10);
    line.pieces.append({LogPiece::Kind::System,
                        (texts.time ? texts.time(line.time) : QString::number(line.time)) + u' '});

    for (qsizetype f = 1; f < fields.size(); ++f) {
        const QString& token = fields.at(f);
        if (token.isEmpty())
            continue;
        // The order of the tests matters. A leading type letter wins over the shapes below: "E5"
        // is effect 5, while "10E5" is an experience change of 5 from 10.
        const QChar first = token.at(0);
        const QString rest = token.mid(1);
        if (first == u'C') {
            const LogValue card{LogValue::Kind::Card, textOf(texts, QStringLiteral("card_") + rest),
                                rest};
            // A card also fills the sticker placeholder. A later S field replaces that, since
            // insert overwrites the value of a key.
            line.values.insert(QStringLiteral("card"), card);
            line.values.insert(QStringLiteral("sticker"), card);
        } else if (first == u'E') {
            line.values.insert(QStringLiteral("effect"),
                               plain(textOf(texts, QStringLiteral("log_e_") + rest)));
        } else if (first == u'G') {
            line.values.insert(QStringLiteral("gift"), {LogValue::Kind::Gift, {}, rest});
        } else if (first == u'S') {
            line.values.insert(QStringLiteral("sticker"),
                               plain(u'\'' + textOf(texts, rest) + u'\''));
        } else if (first == u'R') {
            line.values.insert(QStringLiteral("rating"), plain(textOf(texts, rest)));
        } else if (first == u'T') {
            // Changes are tested before plain counts, because "100M20" also starts with a number
            // and would otherwise end up as a count.
            line.values.insert(QStringLiteral("ticketID"), plain(textOf(texts, rest)));
        } else if (const auto coins = change(token, u'M')) {
            line.pieces.append({LogPiece::Kind::Coin, COIN_GLYPH});
            addChange(line.pieces, coins->first, coins->second);
        } else if (const auto exp = change(token, u'E')) {
            line.pieces.append({LogPiece::Kind::Normal,
                                u'\t' + textOf(texts, QStringLiteral("experience")) + u' '});
            addChange(line.pieces, exp->first, exp->second);
        } else if (token.size() == 32) {
            // The field does not say which side the user is on, so the id goes under both names
            // and the sentence's placeholder picks one. With two ids in a line the later one
            // replaces both.
            line.values.insert(QStringLiteral("to"), {LogValue::Kind::User, {}, token});
            line.values.insert(QStringLiteral("from"), {LogValue::Kind::User, {}, token});
        } else if (startsWithNumber(token)) {
            const auto n = integer(token);
            // A token such as "12abc" starts like a number but is not one; it is shown unchanged,
            // as is any number when there is no count formatter.
            line.values.insert(QStringLiteral("count"),
                               plain(n && texts.count ? texts.count(*n) : token));
        } else {
            line.values.insert(QStringLiteral("str"), plain(token));
        }
    }
    // The set's name comes from the last field, whatever the loop made of it: "abc" looks up
    // "abc_set". The size test keeps the head from being taken for that field.
    if (line.key == GIFT_SET_KEY && fields.size() > 1)
        line.values.insert(QStringLiteral("set"),
                           plain(textOf(texts, fields.last() + QStringLiteral("_set"))));
    line.pieces.append({LogPiece::Kind::Sentence, textOf(texts, line.key) + u' '});
    return line;
}

QString ActivityLog::toHtml(const ActivityLine& line,
                            const std::function<QString(const QString& uid)>& userName,
                            const std::function<QString(const QString& giftId)>& giftUrl)
{
    const auto span = [](const char* colour, const QString& text) {
        // Both arguments go in with one arg call, so a "%1" inside the text is not replaced in
        // turn.
        return QStringLiteral("<span style=\"color:%1\">%2</span>")
            .arg(QLatin1String(colour), text.toHtmlEscaped());
    };
    // Returns text that is already escaped, or markup built from escaped parts, so the caller
    // appends it as it is. A placeholder without a value shows its bare name, without the percent
    // signs.
    const auto value = [&](const QString& name) -> QString {
        const auto it = line.values.constFind(name);
        if (it == line.values.constEnd())
            return name.toHtmlEscaped();
        switch (it->kind) {
        case LogValue::Kind::User: {
            const QString shown = userName ? userName(it->id) : QString();
            // An unknown user shows as the placeholder's name, "to" or "from".
            return (shown.isEmpty() ? name : shown).toHtmlEscaped();
        }
        case LogValue::Kind::Card:
            // The "card:" prefix, like "gift:" below, is what PopUpLogs::linkActivated looks for;
            // change them together.
            return QStringLiteral("<a href=\"card:%1\">%2</a>")
                .arg(it->id.toHtmlEscaped(), it->text.toHtmlEscaped());
        case LogValue::Kind::Gift: {
            const QString url = giftUrl ? giftUrl(it->id) : QString();
            return QStringLiteral(
                       "<a href=\"gift:%1\"><img src=\"%2\" width=\"44\" height=\"44\"></a>")
                .arg(it->id.toHtmlEscaped(), url.toHtmlEscaped());
        }
        case LogValue::Kind::Text:
            break;
        }
        return it->text.toHtmlEscaped();
    };
    QString out;
    static const QRegularExpression placeholder(QStringLiteral("%([A-Za-z]+)%"));
    for (const LogPiece& p : line.pieces) {
        switch (p.kind) {
        case LogPiece::Kind::System:
            out += span("rgba(0,0,0,0.5)", p.text);
            break;
        case LogPiece::Kind::Coin:
            out += span("#F39C00", p.text);
            break;
        case LogPiece::Kind::Gain:
            out += span("#0A7E07", p.text);
            break;
        case LogPiece::Kind::Loss:
            out += span("#D84315", p.text);
            break;
        case LogPiece::Kind::Normal:
            out += p.text.toHtmlEscaped();
            break;
        case LogPiece::Kind::Sentence: {
            // Marks the end of the last placeholder. In "Sent %gift% now" the text before position
            // 5 is escaped, the gift's markup is added raw, and the rest is escaped from position
            // 11.
            qsizetype at = 0;
            auto it = placeholder.globalMatch(p.text);
            while (it.hasNext()) {
                const auto m = it.next();
                out += p.text.mid(at, m.capturedStart() - at).toHtmlEscaped();
                out += value(m.captured(1));
                at = m.capturedEnd();
            }
            out += p.text.mid(at).toHtmlEscaped();
            break;
        }
        }
    }
    return out;
}

} // namespace lumo
