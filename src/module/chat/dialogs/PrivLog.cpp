#include "module/chat/dialogs/PrivLog.h"

namespace lumo::privlog {

std::optional<Line> read(const QString& text)
{
    if (text.size() <= TIME_DIGITS)
        return std::nullopt;
    double time = 0;
    for (int i = 0; i < TIME_DIGITS; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        time = time * 10 + (c.unicode() - u'0');
    }
    // Ids hold neither sign, so the first one ends the id.
    qsizetype sign = -1;
    for (qsizetype i = TIME_DIGITS; i < text.size(); ++i) {
        if (text.at(i) == u'<' || text.at(i) == u'>') {
            sign = i;
            break;
        }
    }
    if (sign <= TIME_DIGITS)
        return std::nullopt;
    Line line;
    line.time = time;
    line.peer = text.mid(TIME_DIGITS, sign - TIME_DIGITS);
    line.incoming = text.at(sign) == u'>';
    line.text = text.mid(sign + 1);
    return line;
}

MessageModelPtr toModel(const Line& line, const QString& ownId)
{
    auto m = MessageModel::make();
    m->setIsPrivate(true);
    m->setFromId(line.incoming ? line.peer : ownId);
    m->setToId(line.incoming ? ownId : line.peer);
    m->setTimestamp(line.time);
    m->setText(line.text);
    return m;
}

Page readPage(const QStringList& lines)
{
    Page page;
    for (const QString& l : lines) {
        if (auto line = read(l))
            page.lines.push_back(std::move(*line));
        else
            ++page.skipped;
    }
    return page;
}

} // namespace lumo::privlog
