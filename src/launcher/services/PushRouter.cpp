/*
 * Sorts incoming push records: one that names an app opens that app's store page or is dropped,
 * another goes to the module or waits in a queue. Every record is cleaned first, then counted and
 * used to set the referrer, and only then routed. Direct delivery needs both an earlier onAuthApp
 * and a loaded module. An onAuthApp that finds the module loaded empties the queue in arrival
 * order.
 */
#include "launcher/services/PushRouter.h"

#include "launcher/Log.h"

#include <array>

#include <QRegularExpression>

namespace zb::launcher::services {

namespace {
struct Product {
    QLatin1StringView code;
    QLatin1StringView androidPage;
};
// The maker's apps that a push may point at, this one included.
constexpr std::array<Product, 3> kProducts{{
    {QLatin1StringView("lumo"),
     QLatin1StringView("https://play.google.com/store/apps/details?id=air.com.zembrio.lumo")},
    {QLatin1StringView("nolt"),
     QLatin1StringView("https://play.google.com/store/apps/details?id=air.com.zembrio.nolt")},
    {QLatin1StringView("qlr"),
     QLatin1StringView("https://play.google.com/store/apps/details?id=air.com.zembrio.qlr")},
}};
} // namespace

QString PushRouter::storePage(const QString& appCode)
{
    for (const Product& p : kProducts) {
        // The match is exact, case included: "nolt" finds its page, "Nolt" gives an empty string.
        if (p.code == appCode)
            return QString(p.androidPage);
    }
    return {};
}

QString PushRouter::plainLine(const QString& text)
{
    // Built once and shared by later calls. A "<" without a closing ">" is no tag and stays: "<b>1
    // < 2</b>" becomes "1 < 2".
    static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
    QString line = text;
    line.remove(tag);
    for (QChar& c : line) {
        // Replaced by a space rather than removed, so "a\nb" stays two words; simplified() then
        // folds runs of spaces and trims the ends.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = u' ';
    }
    return line.simplified();
}

namespace {
// The texts of a record and of its stacked ones, made plain; other fields are left as sent.
QVariantMap plainRecord(QVariantMap record)
{
    const QString message = QStringLiteral("message");
    // The type check also keeps a record without a message from gaining an empty one.
    if (record.value(message).typeId() == QMetaType::QString)
        record.insert(message, PushRouter::plainLine(record.value(message).toString()));
    const QString stacked = QStringLiteral("stackedNotifications");
    if (record.value(stacked).typeId() == QMetaType::QVariantList) {
        QVariantList list = record.value(stacked).toList();
        // The list is a copy, so it has to be put back into the record afterwards. Entries that
        // are not maps pass through unchanged.
        for (QVariant& entry : list) {
            if (entry.typeId() == QMetaType::QVariantMap)
                entry = plainRecord(entry.toMap());
        }
        record.insert(stacked, list);
    }
    return record;
}

QString typeOf(const QVariantMap& record)
{
    const QVariant type =
        record.value(QStringLiteral("additionalData")).toMap().value(QStringLiteral("type"));
    // The cut to 40 characters bounds what reaches the log and the analytics hook.
    return type.typeId() == QMetaType::QString ? type.toString().left(40) : QString();
}
} // namespace

void PushRouter::deliver(const QVariantMap& record)
{
    qCInfo(lcLauncher, "push delivered: type=%s", qPrintable(typeOf(record)));
    m_hooks.deliver(record);
}

void PushRouter::onNotificationReceived(const QVariantMap& received)
{
    const QVariantMap record = plainRecord(received);
    if (m_hooks.trackClick)
        m_hooks.trackClick(typeOf(record));
    if (m_hooks.setReferrer)
        m_hooks.setReferrer(kReferrer);
    const QVariantMap data = record.value(QStringLiteral("additionalData")).toMap();
    // The key's presence decides, not its value: an "app" that is no string or is unknown ends
    // here and never reaches the module.
    if (data.contains(QStringLiteral("app"))) {
        const QVariant app = data.value(QStringLiteral("app"));
        const QString page =
            app.typeId() == QMetaType::QString ? storePage(app.toString()) : QString();
        if (page.isEmpty()) {
            qCInfo(lcLauncher, "push for an unknown app dropped");
            return;
        }
        if (m_hooks.openExternal)
            m_hooks.openExternal(page + kStoreReferrer);
        return;
    }
    if (m_appAuthed && m_hooks.moduleLoaded && m_hooks.moduleLoaded()) {
        deliver(record);
        return;
    }
    m_queue.push_back(record);
    qCInfo(lcLauncher, "push held until the module is logged in: type=%s (%zu held)",
           qPrintable(typeOf(record)), m_queue.size());
}

void PushRouter::onAuthApp()
{
    m_appAuthed = true;
    // The flag stays set and the queue stays whole, so a later call can still hand it over.
    if (!m_hooks.moduleLoaded || !m_hooks.moduleLoaded())
        return;
    // Taken first: a handler in the module may trigger another notification.
    std::vector<QVariantMap> queue = std::exchange(m_queue, {});
    for (const QVariantMap& record : queue)
        deliver(record);
}

} // namespace zb::launcher::services
