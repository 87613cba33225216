#pragma once

#include "launcher/ModuleImage.h"

#include <QByteArray>
#include <QString>

namespace zb::launcher {

// The cached module of one installed version: "<version label>/app.so" and beside it
// "app.so.sig" (the signed revision and the signature). Written and deleted only in the
// app storage directory; read from there, else from the installation directory.
//
// Nothing here follows a link or opens anything but a regular file of bounded size, and
// folders are made owner-only: whoever can write the data folder cannot make the client
// read a device, block on a pipe, or write into (or change the mode of) a place of their
// choosing. Every method may run off the UI thread.
class ModuleCache {
public:
    ModuleCache(QString storageDir, QString installDir, QString versionLabel);

    struct Entry {
        ModuleImage image;
        QByteArray signature; // raw
        QString source;       // "cache" or "installation"; empty when neither has one
        QString error;        // why a copy that is there could not be read
    };
    Entry read() const;

    bool write(const ModuleImage& image, const QString& revision, const QByteArray& signature,
               QString* error) const;
    // Deletes the app storage copy; a name that is not ours to follow is left alone.
    void remove() const;

    QString filePath(const QString& root) const;

    static constexpr qint64 kMaxModuleBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMaxSignatureBytes = 4096;

private:
    QString m_storageDir;
    QString m_installDir;
    QString m_label;
};

} // namespace zb::launcher
