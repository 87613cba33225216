#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace lumo {

// The markup of texts from the string bundles and the rules: paragraphs (<p>), line breaks
// (<br>), character styling (<b>, <i>, <u>, <font color size>, <span style>) and links
// (<a href target>). Read by our own reader into runs; anything else is plain text, so no
// text can bring in more than these.
struct MarkupRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<quint32> color; // 0xRRGGBB
    std::optional<double> size;   // points
    QString href;                 // the link's target; empty: not a link
    QString target;               // the link's window

    friend bool operator==(const MarkupRun&, const MarkupRun&) = default;
};

class RichMarkup {
public:
    static constexpr int MAX_DEPTH = 32;
    static constexpr qsizetype MAX_LENGTH = 100000;

    // The runs in order, breaks as "\n" runs; none when the reader refuses the text (a tag
    // left open at the end, nesting deeper than MAX_DEPTH, a text longer than MAX_LENGTH).
    static std::optional<QList<MarkupRun>> parse(const QString& markup);
    // The text with its tags taken out and its entities read, for a refused markup.
    static QString plain(const QString& markup);
    // &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references; unknown ones stay as written.
    static QString decodeEntities(QStringView text);
};

} // namespace lumo
