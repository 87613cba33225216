// Activity-log pages come from the log service. The bytes are a page (UTF-8 lines); every line
// must be read without a crash, and its rich text may hold no markup but our own.
#include "module/profiles/moderation/ActivityLog.h"

#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>

using namespace lumo;

namespace {
// The application object keeps references to argc and argv, so all of them are static and live
// until the process ends. Later inputs reuse the one built on the first call.
void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Walks from one '<' to the next and requires each to open with one of the listed prefixes. Only
// the prefix is compared, so "<b>" fails at its first character, while what follows "<img src=\""
// is not looked at. Text without any '<' passes.
bool onlyOurTags(const QString& html)
{
    static const char* const tags[] = {"<span style=\"color:", "</span>", "<a href=\"card:",
                                       "<a href=\"gift:",      "</a>",    "<img src=\""};
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        bool ours = false;
        for (const char* tag : tags)
            ours = ours || html.mid(at).startsWith(QLatin1String(tag));
        if (!ours)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    // There is no flag byte here, so empty input is not turned away: it splits into a single empty
    // line.
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    for (const QString& id : ActivityLog::userIds(lines))
        if (id.size() != 32)
            std::abort();
    const ActivityLog::Texts texts{
        .text = [](const QString& key) -> std::optional<QString> { return key; },
        .count = [](qint64 n) { return QString::number(n); },
        .time = [](qint64 s) { return QString::number(s); },
    };
    for (const QString& text : lines) {
        const ActivityLine line = ActivityLog::parse(text, texts);
        if (!line.valid)
            continue;
        const QString html = ActivityLog::toHtml(
            line, [](const QString& uid) { return uid; },
            [](const QString& id) { return QString(QStringLiteral("https://img.test/") + id); });
        if (!onlyOurTags(html))
            std::abort();
    }
    return 0;
}
