#pragma once

#include <QByteArray>
#include <QString>

namespace zb::standin {

// Signs modules the way the platform does: Ed25519 over a fixed prefix, the revision text
// and the module bytes. The key is a PEM private key file.
class Signer {
public:
    bool loadKey(const QString& pemFile, QString* error = nullptr);
    QByteArray sign(const QString& revision, const QByteArray& bytes) const; // raw, 64 bytes
    QByteArray publicKey() const;                                            // raw, 32 bytes

    ~Signer();

private:
    void* m_key = nullptr; // EVP_PKEY
};

QByteArray signedMessage(const QString& revision, const QByteArray& bytes);

} // namespace zb::standin
