#pragma once

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>

namespace zb::analytics {

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

// One product of an e-commerce hit.
struct Product {
    QString id;
    QString name;
    QString category;
    double price = 0;
    int quantity = 1;
    bool operator==(const Product&) const = default;
};

// What one hit carries. Only the fields that were set are present, so "not set" and "empty"
// stay apart (a value of 0 is sent, a missing label is not).
struct Hit {
    QString type;       // "event", "exception", "screenview", "social"
    QVariantMap fields; // category, action, label, value; description, fatal; network, target
    QString impressionList;
    QList<Product> impressions;
    QList<Product> products;
    QString productAction; // "detail" or empty
    QString productActionList;

    QJsonObject toJson() const;
};

// The analytics service as the client sees it: a tracker with parameters that stay on it and
// the hits sent through it.
class Tracker {
public:
    virtual ~Tracker() = default;
    // Starts the service with the deployment's tracker id (the launcher does, once); a
    // tracker with nothing to start keeps this one.
    virtual void start(const QString& trackerId) { Q_UNUSED(trackerId) }
    // A caught or uncaught error, as text; `fatal` is false for everything the app survives.
    virtual void trackException(const QString& description, bool fatal) = 0;
    // A parameter that stays on the tracker for the hits after it ("&cd" the screen name,
    // "&pal" the product action list).
    virtual void set(const QString& parameter, const QString& value)
    {
        Q_UNUSED(parameter)
        Q_UNUSED(value)
    }
    // Any other hit; a tracker that only reports errors drops them.
    virtual void send(const Hit& hit) { Q_UNUSED(hit) }
};

// Logs each exception under the "zb.analytics" category.
class LoggingTracker : public Tracker {
public:
    void start(const QString& trackerId) override;
    bool started() const { return m_started; }
    void trackException(const QString& description, bool fatal) override;
    // Longer descriptions are cut, as the service would cut them.
    static constexpr qsizetype MaxDescription = 150;

protected:
    QString m_trackerId;

private:
    bool m_started = false;
};

// There is no tracker SDK on the desktop: every hit becomes one JSON line in a file of the
// data folder, with the tracker's parameters in force, and exceptions are logged as well.
class DesktopTracker final : public LoggingTracker {
public:
    // `path` empty: "analytics.jsonl" in the data folder, found at the first hit.
    explicit DesktopTracker(QString path = {});
    void trackException(const QString& description, bool fatal) override;
    void set(const QString& parameter, const QString& value) override;
    void send(const Hit& hit) override;
    QString path() const;

private:
    void write(QJsonObject line);
    QString m_path;
    QFile m_file;
    QVariantMap m_parameters;
};

// The tracker in force; a DesktopTracker unless another was installed.
Tracker& tracker();
// Installs a tracker (not owned); nullptr restores the desktop one.
void setTracker(Tracker* tracker);

} // namespace zb::analytics
