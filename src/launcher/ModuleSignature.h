#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zb::launcher {

// What the platform signs for a module: a fixed prefix, the revision text and the bytes, so
// a signature for one revision never passes for another.
QByteArray moduleSignedMessage(const QString& revision, const QByteArray& bytes);
// The part of the signed message in front of the bytes.
QByteArray moduleMessagePrefix(const QString& revision);

// Ed25519 check of `signature` over the revision and bytes with the raw 32-byte public key.
bool verifyModule(const QByteArray& publicKey, const QString& revision, const QByteArray& bytes,
                  const QByteArray& signature);
// The same over a signed message that is already laid out whole.
bool verifySignedMessage(const QByteArray& publicKey, QByteArrayView message,
                         const QByteArray& signature);

} // namespace zb::launcher
