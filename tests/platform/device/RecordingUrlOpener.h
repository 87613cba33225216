#pragma once

#include "module/ui/UrlOpener.h"

#include <QList>
#include <QString>
#include <QUrl>

// Records what the shell would open instead of opening it; the platform opener comes back when
// it goes.
namespace lumo::test {

class RecordingUrlOpener {
public:
    struct Opened {
        QUrl url;
        QString window;
    };

    RecordingUrlOpener()
    {
        UrlOpener::setSink([this](const QUrl& url, const QString& window) {
            opened.append({url, window});
        });
    }
    ~RecordingUrlOpener() { UrlOpener::setSink({}); }
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    QList<Opened> opened;
};

} // namespace lumo::test
