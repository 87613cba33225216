#pragma once

#include <QLoggingCategory>
#include <QString>

namespace zb::analytics {

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

// The analytics service as the client sees it. There is no tracker SDK on the desktop, so
// the default one writes what it would send to the log.
class Tracker {
public:
    virtual ~Tracker() = default;
    // Starts the service with the deployment's tracker id (the launcher does, once); a
    // tracker with nothing to start keeps this one.
    virtual void start(const QString& trackerId) { Q_UNUSED(trackerId) }
    // A caught or uncaught error, as text; `fatal` is false for everything the app survives.
    virtual void trackException(const QString& description, bool fatal) = 0;
};

// Logs each exception under the "zb.analytics" category.
class LoggingTracker final : public Tracker {
public:
    void start(const QString& trackerId) override;
    bool started() const { return m_started; }
    void trackException(const QString& description, bool fatal) override;
    // Longer descriptions are cut, as the service would cut them.
    static constexpr qsizetype MaxDescription = 150;

private:
    bool m_started = false;
};

// The tracker in force; a LoggingTracker unless another was installed.
Tracker& tracker();
// Installs a tracker (not owned); nullptr restores the logging one.
void setTracker(Tracker* tracker);

} // namespace zb::analytics
