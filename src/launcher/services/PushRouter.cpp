#include "launcher/services/PushRouter.h"

#include "launcher/Log.h"

#include <array>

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
        if (p.code == appCode)
            return QString(p.androidPage);
    }
    return {};
}

void PushRouter::onNotificationReceived(const QVariantMap& record)
{
    if (m_hooks.setReferrer)
        m_hooks.setReferrer(kReferrer);
    const QVariantMap data = record.value(QStringLiteral("additionalData")).toMap();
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
        m_hooks.deliver(record);
        return;
    }
    m_queue.push_back(record);
}

void PushRouter::onAuthApp()
{
    m_appAuthed = true;
    if (!m_hooks.moduleLoaded || !m_hooks.moduleLoaded())
        return;
    // Taken first: a handler in the module may trigger another notification.
    std::vector<QVariantMap> queue = std::exchange(m_queue, {});
    for (const QVariantMap& record : queue)
        m_hooks.deliver(record);
}

} // namespace zb::launcher::services
