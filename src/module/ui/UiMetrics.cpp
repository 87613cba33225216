/*
 * Serves sizes and fonts to QML through one shared object. The size getters read the shell on each
 * call and hold no copy, so metricsChanged only tells bindings to read again. Constructing the
 * object registers the fonts first, because the text family depends on whether Roboto loaded and
 * QML reads it as a constant.
 */
#include "module/ui/UiMetrics.h"

#include "module/core/SettingsNotifier.h"
#include "module/ui/ShellServices.h"

#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>

namespace lumo {

namespace {
bool g_roboto = false;

QString textFamily()
{
    return g_roboto ? QStringLiteral("Roboto") : QStringLiteral("DejaVu Sans");
}
} // namespace

UiMetrics::UiMetrics()
{
    ensureFonts();
    // Without a notifier, bindings are refreshed only through notifyChanged.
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
    // The QML engine would otherwise own the object that create returns and delete it with itself,
    // while instance still hands it out.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

double UiMetrics::scale() const
{
    return shell::scale();
}
int UiMetrics::w() const
{
    return shell::W();
}
int UiMetrics::h() const
{
    return shell::H();
}
bool UiMetrics::landscape() const
{
    return shell::landscape();
}

QString UiMetrics::textFont() const
{
    return textFamily();
}

void UiMetrics::notifyChanged()
{
    emit instance()->metricsChanged();
}

void UiMetrics::ensureFonts()
{
    static bool done = false;
    if (done)
        return;
    // Set before loading, so a missing font is reported once and not tried again.
    done = true;
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/Lumo/Ui/fonts/fontello.ttf")) < 0)
        qWarning("icon font fontello is missing from the resources");
    for (const char* face : {"Regular", "Medium"}) {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/Lumo/Ui/fonts/Roboto-%1.ttf").arg(QLatin1String(face)));
        // addApplicationFont gives -1 on failure. One loaded face is enough to choose Roboto.
        g_roboto = g_roboto || id >= 0;
    }
    // Arabic script is drawn in the bundled face that matches the text face, not in whatever
    // the system would fall back to.
    bool arabic = false;
    for (const char* face : {"Regular", "Bold"}) {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/Lumo/Ui/fonts/NotoSansArabicUI-%1.ttf").arg(QLatin1String(face)));
        arabic = arabic || id >= 0;
    }
    // The substitution is keyed by the text family, so it has to follow the Roboto loop that
    // settles that name.
    if (arabic)
        QFont::insertSubstitution(textFamily(), arabicFont());
    else
        qWarning("Arabic face Noto Sans Arabic UI is missing from the resources");
}

QString UiMetrics::arabicFont()
{
    return QStringLiteral("Noto Sans Arabic UI");
}

} // namespace lumo
