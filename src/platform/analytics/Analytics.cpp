/*
 * Records analytics hits as JSON lines in a local file and writes exceptions to the log as well.
 * An exception is first logged, then packed into a hit and passed to send(), the same path other
 * hits take; send() adds the stored parameters and tracker id, and write() appends the line. Both
 * are read at the moment of sending, so start() and set() affect only the hits that come after
 * them. tracker() chooses between an installed tracker and the built-in one.
 */
#include "platform/analytics/Analytics.h"

#include "platform/store/Store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace zb::analytics {

Q_LOGGING_CATEGORY(lcAnalytics, "zb.analytics")

namespace {
DesktopTracker& desktopTracker()
{
    static DesktopTracker t;
    return t;
}
Tracker* g_tracker = nullptr;

// Shortens first, then swaps each control character for one space, so the result stays within
// MaxDescription: "a\nb" becomes "a b".
QString cut(const QString& description)
{
    // One line per hit: control characters from the error text must not forge log lines.
    QString text = description.left(LoggingTracker::MaxDescription);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

QJsonArray productsJson(const QList<Product>& products)
{
    QJsonArray list;
    for (const Product& p : products)
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("category"), p.category},
                                {QStringLiteral("price"), p.price},
                                {QStringLiteral("quantity"), p.quantity}});
    return list;
}
} // namespace

QJsonObject Hit::toJson() const
{
    // Later inserts replace earlier ones with the same key, so a field called "type" or "products"
    // would collide with the hit's own entries.
    QJsonObject o{{QStringLiteral("type"), type}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), QJsonValue::fromVariant(it.value()));
    if (!impressions.isEmpty())
        o.insert(QStringLiteral("impressions"),
                 QJsonObject{{QStringLiteral("list"), impressionList},
                             {QStringLiteral("products"), productsJson(impressions)}});
    if (!products.isEmpty())
        o.insert(QStringLiteral("products"), productsJson(products));
    // The list name travels only with an action; productActionList on its own is not written.
    if (!productAction.isEmpty())
        o.insert(QStringLiteral("productAction"),
                 QJsonObject{{QStringLiteral("action"), productAction},
                             {QStringLiteral("list"), productActionList}});
    return o;
}

void LoggingTracker::start(const QString& trackerId)
{
    // An empty id still counts as started; DesktopTracker::send() then leaves "tid" out.
    m_started = true;
    m_trackerId = trackerId;
    qCInfo(lcAnalytics).noquote() << "started"
                                  << (trackerId.isEmpty() ? QStringLiteral("without a tracker id")
                                                          : trackerId);
}

void LoggingTracker::trackException(const QString& description, bool fatal)
{
    qCInfo(lcAnalytics).noquote() << "exception" << (fatal ? "fatal" : "non-fatal")
                                  << cut(description);
}

DesktopTracker::DesktopTracker(QString path) : m_path(std::move(path)) {}

QString DesktopTracker::path() const
{
    // Worked out on demand, so building the static tracker does not yet ask for the data folder.
    return m_path.isEmpty() ? store::dataDir() + QStringLiteral("/analytics.jsonl") : m_path;
}

void DesktopTracker::trackException(const QString& description, bool fatal)
{
    LoggingTracker::trackException(description, fatal);
    Hit hit;
    hit.type = QStringLiteral("exception");
    hit.fields = {{QStringLiteral("description"), cut(description)},
                  {QStringLiteral("fatal"), fatal}};
    send(hit);
}

void DesktopTracker::set(const QString& parameter, const QString& value)
{
    // Setting a parameter again replaces its value, and an empty value is stored too; nothing here
    // removes one.
    m_parameters.insert(parameter, value);
}

void DesktopTracker::send(const Hit& hit)
{
    // Parameters sit in an object of their own, so they cannot overwrite the hit's fields of the
    // same name.
    QJsonObject line = hit.toJson();
    if (!m_parameters.isEmpty())
        line.insert(QStringLiteral("parameters"), QJsonObject::fromVariantMap(m_parameters));
    if (!m_trackerId.isEmpty())
        line.insert(QStringLiteral("tid"), m_trackerId);
    write(std::move(line));
}

void DesktopTracker::write(QJsonObject line)
{
    // The file is opened at the first hit and then stays open. If opening fails, this hit is
    // dropped and the next one tries again.
    if (!m_file.isOpen()) {
        m_file.setFileName(path());
        // Opening a file does not create missing folders, so they are made first.
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            qCWarning(lcAnalytics).noquote() << "cannot write" << m_file.fileName();
            return;
        }
        // The mode is set after open(), which creates the file when it is missing.
        m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Compact JSON escapes line breaks inside strings, so the added newline is the only one and
    // each line parses alone.
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Flushed per hit, so a fatal exception's line has left the process buffer before the app goes
    // down.
    m_file.flush();
}

Tracker& tracker()
{
    return g_tracker ? *g_tracker : desktopTracker();
}
void setTracker(Tracker* t)
{
    // Takes effect at the next tracker() call. The object must outlive its use here, or be taken
    // out with nullptr first.
    g_tracker = t;
}

} // namespace zb::analytics
