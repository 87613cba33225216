#pragma once

#include <QByteArray>
#include <QString>

namespace zb::launcher {

// What the platform signs for a module: a fixed prefix, the revision text and the bytes, so
// a signature for one revision never passes for another.
QByteArray moduleSignedMessage(const QString& revision, const QByteArray& bytes);

// Ed25519 check of `signature` over the revision and bytes with the raw 32-byte public key.
bool verifyModule(const QByteArray& publicKey, const QString& revision, const QByteArray& bytes,
                  const QByteArray& signature);

} // namespace zb::launcher
