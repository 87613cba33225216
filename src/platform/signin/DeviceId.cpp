/*
 * Returns the id kept in the store, or makes one from 16 random bytes, which gives 32 lower-case
 * hex digits, when the kept value is missing or malformed.
 */
#include "platform/signin/SignIn.h"
#include "platform/store/Store.h"
#include "platform/time/Random.h"

#include <QRegularExpression>

namespace zb::signin {

QString deviceId()
{
    static const QString kKey = QStringLiteral("id");
    const std::shared_ptr<store::Store> device = store::Store::open(QStringLiteral("device"));
    // Anything but the id we write (a damaged or foreign value) is replaced.
    static const QRegularExpression wellFormed(QStringLiteral("^[0-9a-f]{32}$"));
    const QVariant kept = device->value(kKey);
    if (kept.typeId() == QMetaType::QString && wellFormed.match(kept.toString()).hasMatch())
        return kept.toString();
    const QString id = QString::fromLatin1(time::random().bytes(16).toHex());
    // After a failed write the caller still gets an id, but a later call will not find it and
    // makes another.
    if (!device->setValue(kKey, id))
        qWarning("signin: the device id could not be kept");
    return id;
}

} // namespace zb::signin
