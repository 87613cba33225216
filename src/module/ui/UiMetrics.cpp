#include "module/ui/UiMetrics.h"

#include "module/core/SettingsNotifier.h"
#include "module/ui/ShellServices.h"

#include <QFontDatabase>
#include <QQmlEngine>

namespace lumo {

namespace {
bool g_roboto = false;
}

UiMetrics::UiMetrics()
{
    ensureFonts();
    if (SettingsNotifier* n = SettingsNotifier::instance()) {
        for (auto signal : {&SettingsNotifier::scaleNChanged, &SettingsNotifier::wChanged,
                            &SettingsNotifier::hChanged, &SettingsNotifier::landscapeChanged})
            connect(n, signal, this, &UiMetrics::metricsChanged);
    }
}

UiMetrics* UiMetrics::instance()
{
    static UiMetrics* one = new UiMetrics;
    return one;
}

UiMetrics* UiMetrics::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

double UiMetrics::scale() const { return shell::scale(); }
int UiMetrics::w() const { return shell::W(); }
int UiMetrics::h() const { return shell::H(); }
bool UiMetrics::landscape() const { return shell::landscape(); }

QString UiMetrics::textFont() const
{
    return g_roboto ? QStringLiteral("Roboto") : QStringLiteral("DejaVu Sans");
}

void UiMetrics::notifyChanged() { emit instance()->metricsChanged(); }

void UiMetrics::ensureFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/Lumo/Ui/fonts/fontello.ttf")) < 0)
        qWarning("icon font fontello is missing from the resources");
    for (const char* face : {"Regular", "Medium"}) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Lumo/Ui/fonts/Roboto-%1.ttf").arg(QLatin1String(face)));
        g_roboto = g_roboto || id >= 0;
    }
}

} // namespace lumo
