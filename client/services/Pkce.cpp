/*
 * Makes random texts and SHA-256 digests with libsodium and encodes both through base64Url().
 */
#include "Pkce.h"

#include <sodium.h>

namespace Pkce {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomText(int bytes)
{
    // Repeated calls are fine: sodium_init() returns 1 once the library is set up, and only a
    // negative result means failure.
    if (sodium_init() < 0)
        qFatal("no cryptographic random source");
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return base64Url(raw);
}

QString codeChallenge(const QString &verifier)
{
    const QByteArray text = verifier.toUtf8();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()),
                       reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()));
    // 32 digest bytes become 43 characters.
    return base64Url(digest);
}

} // namespace Pkce
