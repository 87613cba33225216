/*
 * Lays out the message signed for a module and checks Ed25519 signatures over it with OpenSSL.
 * moduleMessagePrefix() is the one definition of the layout, used both for a joined copy and for
 * ModuleImage's in-place check, so the two agree. Failures of any kind come back as plain false.
 */
#include "launcher/ModuleSignature.h"

#include <memory>

#include <openssl/evp.h>

namespace zb::launcher {

QByteArray moduleMessagePrefix(const QString& revision)
{
    // The newline after the revision marks its end: without it, revision "1" with bytes starting
    // "2" would read like revision "12".
    return QByteArrayLiteral("lumo-module\n") + revision.toUtf8() + '\n';
}

QByteArray moduleSignedMessage(const QString& revision, const QByteArray& bytes)
{
    return moduleMessagePrefix(revision) + bytes;
}

bool verifySignedMessage(const QByteArray& publicKey, QByteArrayView message,
                         const QByteArray& signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because errors may come back as negative values, which would count as true.
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
               size_t(message.size())) == 1;
}

bool verifyModule(const QByteArray& publicKey, const QString& revision, const QByteArray& bytes,
                  const QByteArray& signature)
{
    if (bytes.isEmpty())
        return false;
    return verifySignedMessage(publicKey, moduleSignedMessage(revision, bytes), signature);
}

} // namespace zb::launcher
