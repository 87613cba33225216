/*
 * Checks a URL's validity and scheme, then hands it to the installed sink or, with none set, to
 * the desktop.
 */
#include "module/ui/UrlOpener.h"

#include <QDesktopServices>

namespace lumo {

namespace {
UrlOpener::Sink& sink()
{
    static UrlOpener::Sink s;
    return s;
}
} // namespace

bool UrlOpener::allowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("market"));
}

bool UrlOpener::open(const QString& text, const QString& window)
{
    const QUrl url(text);
    if (!allowed(url))
        return false;
    if (sink())
        sink()(url, window);
    else
        QDesktopServices::openUrl(url);
    // True means the URL was allowed and handed on, not that something opened it.
    return true;
}

void UrlOpener::setSink(Sink s)
{
    sink() = std::move(s);
}

} // namespace lumo
