/*
 * Signs module bytes with an Ed25519 key through OpenSSL. loadKey reads the private key and has to
 * succeed before sign or publicKey give anything; until then both return an empty array. sign and
 * any verifier have to build the message with signedMessage, as the signature covers its exact
 * bytes.
 */
#include "Signer.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace zb::standin {

QByteArray signedMessage(const QString& revision, const QByteArray& bytes)
{
    // The line break after the revision separates it from the module bytes.
    return QByteArrayLiteral("lumo-module\n") + revision.toUtf8() + '\n' + bytes;
}

Signer::~Signer()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

bool Signer::loadKey(const QString& pemFile, QString* error)
{
    QFile f(pemFile);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = pemFile + QStringLiteral(": ") + f.errorString();
        return false;
    }
    const QByteArray pem = f.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // The PEM is read from memory without a passphrase callback.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A key of another type is freed and refused, and the key loaded earlier stays in use.
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        if (error)
            *error = pemFile + QStringLiteral(": not an Ed25519 private key");
        return false;
    }
    // The old key is released only once the new one is accepted; freeing null is allowed.
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
    m_key = key;
    return true;
}

QByteArray Signer::sign(const QString& revision, const QByteArray& bytes) const
{
    if (!m_key)
        return {};
    const QByteArray message = signedMessage(revision, bytes);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray out(64, '\0');
    size_t length = size_t(out.size());
    // Ed25519 has its own hash built in, so the digest argument is null and the message is signed
    // in a single call.
    const bool ok =
        ctx &&
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key)) == 1 &&
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? out.left(qsizetype(length)) : QByteArray();
}

QByteArray Signer::publicKey() const
{
    if (!m_key)
        return {};
    QByteArray out(32, '\0');
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key),
                                    reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
        return {};
    return out.left(qsizetype(length));
}

} // namespace zb::standin
