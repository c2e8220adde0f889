/*
 * Parses minisign public keys and signatures and checks data against them with libsodium. The
 * parse functions establish the exact field sizes, and verify() relies on them when it passes raw
 * pointers to the library. Verification compares key ids, checks the signature over the data or
 * its hash, then checks the global signature over the trusted comment. An empty text means
 * success; otherwise the text is the reason for refusal.
 */
#include "Minisign.h"

#include <QBuffer>
#include <QIODevice>
#include <QList>
#include <sodium.h>

namespace Minisign {

namespace {
// Both layouts begin with a two-byte algorithm mark and an eight-byte key id. A 32-byte key makes
// 42 bytes in all, a 64-byte signature 74.
constexpr qsizetype KeyBytes = 2 + 8 + 32;
constexpr qsizetype SigBytes = 2 + 8 + 64;
constexpr qsizetype MaxSignatureText = 4096;

// Qt's default decoding skips invalid characters; this option rejects the text instead. Trimming
// first lets a line end in a carriage return.
std::optional<QByteArray> base64(const QByteArray &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}
} // namespace

std::optional<PublicKey> PublicKey::parse(const QString &text)
{
    // A key file has a comment line first; the key is the last non-empty line.
    QList<QByteArray> lines = text.toUtf8().split('\n');
    // Text ending in a line feed splits into a last empty piece, which would otherwise be taken
    // for the key.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    const auto raw = base64(lines.last());
    // The exact size matters: verify() passes the key on without a length.
    if (!raw || raw->size() != KeyBytes || !raw->startsWith("Ed"))
        return std::nullopt;
    return PublicKey{raw->mid(2, 8), raw->mid(10, 32)};
}

// Accepts the four-line text itself or that whole text wrapped once more in base64.
std::optional<Signature> Signature::parse(const QByteArray &input)
{
    // The bound applies to the input before any decoding or splitting.
    if (input.size() > MaxSignatureText)
        return std::nullopt;
    QByteArray text = input.trimmed();
    if (!text.startsWith("untrusted comment:")) {
        const auto decoded = base64(text);
        if (!decoded)
            return std::nullopt;
        text = decoded->trimmed();
    }
    QList<QByteArray> lines = text.split('\n');
    // A carriage return left on the third line would become part of the trusted comment and break
    // its signature check.
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    static const QByteArray trusted("trusted comment: ");
    // The earlier trim removed a final line feed, so a complete signature has exactly four lines.
    if (lines.size() != 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith(trusted))
        return std::nullopt;
    const auto sig = base64(lines[1]);
    const auto global = base64(lines[3]);
    if (!sig || sig->size() != SigBytes || !global || global->size() != crypto_sign_BYTES)
        return std::nullopt;
    Signature s;
    // The marks differ only in case: ED signs a hash of the file, Ed the file's bytes.
    if (sig->startsWith("ED"))
        s.prehashed = true;
    else if (!sig->startsWith("Ed"))
        return std::nullopt;
    s.keyId = sig->mid(2, 8);
    s.signature = sig->mid(10, 64);
    s.trustedComment = lines[2].mid(trusted.size());
    s.globalSignature = *global;
    return s;
}

QString verify(const PublicKey &key, const Signature &signature, QIODevice &data)
{
    // A repeated call returns 1, which is no failure, so only negative results count.
    if (sodium_init() < 0)
        return QStringLiteral("cryptography unavailable");
    // The id only gives a clearer message for the wrong key; it proves nothing about the data.
    if (signature.keyId != key.keyId)
        return QStringLiteral("signed by another key");
    const auto *pk = reinterpret_cast<const unsigned char *>(key.key.constData());
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.signature.constData());
    bool valid = false;
    if (signature.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        // Hashing in 64 KiB pieces keeps memory use constant whatever the file's size.
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 n = data.read(chunk.data(), chunk.size());
            if (n < 0)
                return QStringLiteral("could not read the file");
            if (n == 0)
                break;
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()), size_t(n));
        }
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        valid = crypto_sign_verify_detached(sig, digest, sizeof digest, pk) == 0;
    } else {
        // Whoever writes the manifest chooses the form: never read more than the bound.
        QByteArray all;
        for (;;) {
            // Asks for one byte beyond the bound, so a file of exactly LegacyMaxBytes passes and
            // one byte more is noticed.
            const QByteArray more = data.read(LegacyMaxBytes + 1 - all.size());
            if (more.isEmpty() || (all += more).size() > LegacyMaxBytes)
                break;
        }
        if (all.size() > LegacyMaxBytes)
            return QStringLiteral("legacy signature refused for files over %1 bytes").arg(LegacyMaxBytes);
        valid = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(all.constData()),
                                            size_t(all.size()), pk) == 0;
    }
    if (!valid)
        return QStringLiteral("signature does not match the file");
    // The trusted comment is bound to the signature by the global signature.
    const QByteArray signed_ = signature.signature + signature.trustedComment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.globalSignature.constData()),
                                    reinterpret_cast<const unsigned char *>(signed_.constData()),
                                    size_t(signed_.size()), pk)
        != 0)
        return QStringLiteral("trusted comment signature does not match");
    return {};
}

QString verify(const PublicKey &key, const Signature &signature, const QByteArray &data)
{
    // QBuffer needs a non-const array; the copy shares its bytes with the caller's and, opened
    // read-only, is not duplicated.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return verify(key, signature, buffer);
}

} // namespace Minisign
