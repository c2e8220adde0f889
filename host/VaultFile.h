#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// The on-disk form of the credential vault ("vault.hold"):
//   magic "ELVHOLD" and one byte naming where the key comes from: 0x01 a
//   passphrase (the build setting), 0x02 a secret held by the desktop keyring
//   nonce (24 bytes)
//   XChaCha20-Poly1305 ciphertext of the CBOR contents, with the magic as
//   associated data.
// Any change to any byte makes opening fail.
namespace VaultFile {

constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 32;

// client name -> record key -> bytes
using Clients = QMap<QString, QMap<QString, QByteArray>>;

enum class KeyKind { Passphrase, Keyring };

QByteArray seal(const QByteArray &key, const Clients &clients, KeyKind kind = KeyKind::Passphrase);
// Nothing when the key is wrong, the file is damaged or of an unknown version.
std::optional<Clients> open(const QByteArray &key, const QByteArray &file);
// Where the key of a vault file comes from, as its header says; nothing when
// the header is not a vault's. Unauthenticated on its own: only `open` proves it.
std::optional<KeyKind> keyKind(const QByteArray &file);

// The key of a vault sealed with a keyring secret: keyed BLAKE2b of the salt.
// The secret is 32 random bytes, so no stretching is needed. Nothing when the
// secret or the salt has the wrong length.
std::optional<QByteArray> keyFromSecret(const QByteArray &secret, const QByteArray &salt);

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
