#include "launcher/ModuleSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace zb::launcher {

QByteArray moduleSignedMessage(const QString& revision, const QByteArray& bytes)
{
    return QByteArrayLiteral("lumo-module\n") + revision.toUtf8() + '\n' + bytes;
}

bool verifyModule(const QByteArray& publicKey, const QString& revision, const QByteArray& bytes,
                  const QByteArray& signature)
{
    if (publicKey.size() != 32 || signature.size() != 64 || bytes.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    const QByteArray message = moduleSignedMessage(revision, bytes);
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace zb::launcher
