#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

// Verification of minisign signatures with libsodium: the legacy form ("Ed",
// Ed25519 over the file) and the prehashed form ("ED", Ed25519 over the
// file's BLAKE2b-512), and the global signature over the trusted comment.
namespace Minisign {

struct PublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes
    // The Base64 line of a public key file (the second line), or the whole file.
    static std::optional<PublicKey> parse(const QString &text);
};

struct Signature {
    bool prehashed = false;
    QByteArray keyId;           // 8 bytes
    QByteArray signature;       // 64 bytes
    QByteArray trustedComment;  // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes
    // A .minisig file's text, or that text in Base64 (as release manifests carry it).
    static std::optional<Signature> parse(const QByteArray &text);
};

// The legacy form signs the whole file, which must then be held in memory:
// it is accepted only for files up to this size.
constexpr qint64 LegacyMaxBytes = qint64(4) << 20;

// Empty when `data` (read to its end) verifies; otherwise why not. The
// prehashed form is verified while reading, in constant memory.
QString verify(const PublicKey &key, const Signature &signature, QIODevice &data);
QString verify(const PublicKey &key, const Signature &signature, const QByteArray &data);

} // namespace Minisign
