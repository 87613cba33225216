#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace lumo {

// Every URL the shell opens goes through here, so it can be checked and recorded.
// Only https and the store scheme "market" leave the app.
class UrlOpener {
public:
    using Sink = std::function<void(const QUrl& url, const QString& window)>;

    // Opens the URL in the named window ("_blank"); false when its scheme is refused.
    static bool open(const QString& url, const QString& window = QStringLiteral("_blank"));
    // Replaces the platform opener (tests record); an empty sink restores it.
    static void setSink(Sink sink);
    static bool allowed(const QUrl& url);
};

} // namespace lumo
