#pragma once

#include "module/chat/line/MessageModel.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace lumo::privlog {

// One line of a user's private-message log: ten digits of Unix seconds, the peer's id, ">" (the
// peer wrote to the owner) or "<" (the owner wrote to the peer), then the text as sent.
struct Line {
    double time = 0;
    QString peer;
    bool incoming = false;
    QString text;
};

constexpr int TIME_DIGITS = 10;

// None for a line that breaks the format: too short, a time that is not ten digits, no peer,
// or no direction sign.
std::optional<Line> read(const QString& line);

// The stored form: `ownId` is the log's owner.
MessageModelPtr toModel(const Line& line, const QString& ownId);

struct Page {
    std::vector<Line> lines;
    int skipped = 0; // lines that broke the format
};
Page readPage(const QStringList& lines);

} // namespace lumo::privlog
