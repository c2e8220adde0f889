/*
 * Turns the vault's records into one sealed byte string and back, and makes the key and salt this
 * needs. seal() encodes the clients as CBOR and encrypts them behind a clear header; open() goes
 * the other way and decodes only what has passed authentication. deriveKey() and keyFromSecret()
 * are two routes to the 32-byte key both of them require, each mixing in the salt from
 * loadOrCreateSalt(). Failures come back as an empty value or false, so callers must check each
 * result.
 */
#include "VaultFile.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <argon2.h>
#include <sodium.h>
#include <sys/stat.h>

namespace VaultFile {

namespace {

const QByteArray kMagicBase("ELVHOLD", 7);
// The seven base bytes plus the key kind byte, which therefore sits at index 7.
constexpr int kMagicBytes = 8;

QByteArray magic(KeyKind kind) { return kMagicBase + char(kind == KeyKind::Keyring ? 0x02 : 0x01); }
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

bool sodiumReady()
{
    // A function-local static runs sodium_init() once, even when worker threads arrive together.
    // It returns 1 when the library was already initialised, hence >= 0 rather than == 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray encode(const Clients &clients)
{
    QCborMap root;
    for (auto c = clients.cbegin(); c != clients.cend(); ++c) {
        QCborMap records;
        for (auto r = c.value().cbegin(); r != c.value().cend(); ++r)
            records.insert(r.key(), QCborValue(r.value()));
        root.insert(c.key(), records);
    }
    return root.toCborValue().toCbor();
}

// One wrongly typed name, key or value rejects the whole vault, so a caller never takes a partial
// set of records for the complete one.
std::optional<Clients> decode(const QByteArray &bytes)
{
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !root.isMap())
        return std::nullopt;
    Clients clients;
    for (const auto &[name, value] : root.toMap()) {
        if (!name.isString() || !value.isMap())
            return std::nullopt;
        QMap<QString, QByteArray> records;
        for (const auto &[key, record] : value.toMap()) {
            if (!key.isString() || !record.isByteArray())
                return std::nullopt;
            records.insert(key.toString(), record.toByteArray());
        }
        clients.insert(name.toString(), records);
    }
    return clients;
}

} // namespace

// Returns an empty array when the key is not 32 bytes or libsodium did not start. Otherwise the
// size is header + nonce + CBOR + tag: 100 bytes of CBOR give 8 + 24 + 100 + 16 = 148.
QByteArray seal(const QByteArray &key, const Clients &clients, KeyKind kind)
{
    if (!sodiumReady() || key.size() != kKeyBytes)
        return {};
    QByteArray plain = encode(clients);
    const QByteArray header = magic(kind);
    QByteArray out = header;
    out.resize(header.size() + kNonceBytes + plain.size() + kTagBytes);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data()) + header.size();
    // A fresh random nonce for each seal: the same key seals the vault again and again, and
    // XChaCha20-Poly1305 must not see a nonce twice under one key. 24 bytes are long enough to
    // pick at random.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &cipherLength, reinterpret_cast<const unsigned char *>(plain.constData()),
        plain.size(), reinterpret_cast<const unsigned char *>(header.constData()), header.size(), nullptr, nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    // The encoded records are plaintext, so this buffer is wiped before its memory is released.
    sodium_memzero(plain.data(), plain.size());
    out.resize(header.size() + kNonceBytes + qsizetype(cipherLength));
    return out;
}

std::optional<KeyKind> keyKind(const QByteArray &file)
{
    if (file.size() < kMagicBytes || !file.startsWith(kMagicBase))
        return std::nullopt;
    switch (file[kMagicBytes - 1]) {
    case 0x01:
        return KeyKind::Passphrase;
    case 0x02:
        return KeyKind::Keyring;
    default:
        return std::nullopt;
    }
}

std::optional<Clients> open(const QByteArray &key, const QByteArray &file)
{
    if (!sodiumReady() || key.size() != kKeyBytes)
        return std::nullopt;
    const std::optional<KeyKind> kind = keyKind(file);
    // Must come before the subtractions below: a 47-byte file would leave 15 bytes of ciphertext
    // and a plaintext size of -1.
    if (!kind || file.size() < kMagicBytes + kNonceBytes + kTagBytes)
        return std::nullopt;
    // The header is authenticated data: a vault relabelled to the other key kind fails.
    const QByteArray header = file.left(kMagicBytes);
    const auto *nonce = reinterpret_cast<const unsigned char *>(file.constData()) + header.size();
    const auto *cipher = nonce + kNonceBytes;
    // The ciphertext length includes the tag: a 148-byte file gives 148 - 8 - 24 = 116, and so 100
    // bytes of plaintext.
    const qsizetype cipherLength = file.size() - header.size() - kNonceBytes;
    QByteArray plain(cipherLength - kTagBytes, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr, cipher, cipherLength,
            reinterpret_cast<const unsigned char *>(header.constData()), header.size(), nonce,
            reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    plain.resize(qsizetype(plainLength));
    // Decode first, wipe second. The wipe also runs when decoding fails, since the return comes
    // after it.
    auto clients = decode(plain);
    sodium_memzero(plain.data(), plain.size());
    return clients;
}

std::optional<QByteArray> deriveKey(const QByteArray &passphrase, const QByteArray &salt)
{
    if (!sodiumReady() || salt.size() != kSaltBytes)
        return std::nullopt;
    // Argon2id 0x13 over the passphrase and the whole 32-byte salt: 2 passes,
    // 19456 KiB, 1 lane (the reference library; libsodium's variant only
    // takes 16-byte salts).
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const int rc = argon2id_hash_raw(2, 19456, 1, passphrase.constData(), size_t(passphrase.size()),
                                     salt.constData(), size_t(salt.size()), key.data(), size_t(key.size()));
    // Argon2 can fail at run time, for example when its working memory cannot be allocated.
    if (rc != ARGON2_OK)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> keyFromSecret(const QByteArray &secret, const QByteArray &salt)
{
    if (!sodiumReady() || secret.size() != kKeyBytes || salt.size() != kSaltBytes)
        return std::nullopt;
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // The salt is the message and the secret is the BLAKE2b key, so the same secret with another
    // salt gives an unrelated vault key.
    crypto_generichash(reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()),
                       reinterpret_cast<const unsigned char *>(secret.constData()), size_t(secret.size()));
    return key;
}

// `error` must not be null here, unlike in writeAtomically(). A salt file that exists but cannot
// be used is reported and left untouched, because replacing it would change every key derived from
// it.
std::optional<QByteArray> loadOrCreateSalt(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists()) {
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("could not read the salt file");
            return std::nullopt;
        }
        const QByteArray salt = file.readAll();
        if (salt.size() != kSaltBytes) {
            *error = QStringLiteral("the salt file does not hold %1 bytes").arg(kSaltBytes);
            return std::nullopt;
        }
        return salt;
    }
    if (!sodiumReady()) {
        *error = QStringLiteral("no random source");
        return std::nullopt;
    }
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), salt.size());
    // The salt is handed out only once it is on disk; a vault sealed with an unsaved salt could
    // not be opened again.
    if (!writeAtomically(path, salt, error))
        return std::nullopt;
    return salt;
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    // QSaveFile writes next to the target, syncs it to disk and renames it.
    // The file is this account's alone, whatever the umask says.
    QSaveFile file(path);
    // The order matters: permissions are narrowed while the temporary file is still empty, and
    // commit() renames it only after every byte was accepted. On an early return the target keeps
    // its old contents and QSaveFile discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), 0600) != 0 || file.write(data) != data.size()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace VaultFile
