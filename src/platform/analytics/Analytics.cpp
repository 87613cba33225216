#include "platform/analytics/Analytics.h"

namespace zb::analytics {

Q_LOGGING_CATEGORY(lcAnalytics, "zb.analytics")

namespace {
LoggingTracker& loggingTracker()
{
    static LoggingTracker t;
    return t;
}
Tracker* g_tracker = nullptr;
} // namespace

void LoggingTracker::start(const QString& trackerId)
{
    m_started = true;
    qCInfo(lcAnalytics).noquote() << "started"
                                  << (trackerId.isEmpty() ? QStringLiteral("without a tracker id")
                                                          : trackerId);
}

void LoggingTracker::trackException(const QString& description, bool fatal)
{
    // One line per hit: control characters from the error text must not forge log lines.
    QString text = description.left(MaxDescription);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    qCInfo(lcAnalytics).noquote() << "exception" << (fatal ? "fatal" : "non-fatal") << text;
}

Tracker& tracker()
{
    return g_tracker ? *g_tracker : loggingTracker();
}
void setTracker(Tracker* t)
{
    g_tracker = t;
}

} // namespace zb::analytics
