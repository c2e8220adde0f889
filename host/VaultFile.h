#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// The on-disk form of the credential vault ("vault.hold"):
//   magic "ELVHOLD\x01" (8 bytes, the last byte is the format version)
//   nonce (24 bytes)
//   XChaCha20-Poly1305 ciphertext of the CBOR contents, with the magic as
//   associated data.
// Any change to any byte makes opening fail.
namespace VaultFile {

constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 32;

// client name -> record key -> bytes
using Clients = QMap<QString, QMap<QString, QByteArray>>;

QByteArray seal(const QByteArray &key, const Clients &clients);
// Nothing when the key is wrong, the file is damaged or of an unknown version.
std::optional<Clients> open(const QByteArray &key, const QByteArray &file);

// Argon2id (version 0x13), 19456 KiB, 2 passes, 1 lane, 32-byte key. CPU heavy:
// call it off the GUI thread. Nothing when the derivation fails.
std::optional<QByteArray> deriveKey(const QByteArray &passphrase, const QByteArray &salt);

// The salt at `path`: read when it exists (any length but 32 bytes fails),
// otherwise made of 32 random bytes and written. Nothing with `error` set on
// failure.
std::optional<QByteArray> loadOrCreateSalt(const QString &path, QString *error);

// Replaces `path` with `data` as one step: a temporary file is written, flushed
// to disk and renamed over it, so a crash keeps the previous file. The file is
// readable and writable by its owner only.
bool writeAtomically(const QString &path, const QByteArray &data, QString *error);

} // namespace VaultFile
