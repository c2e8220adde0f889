#include "VaultFacility.h"

#include "Guarded.h"

#include "HostBridge.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <sodium.h>

// One write of a vault file, shared by every save it answers.
struct VaultFacility::Flush : QObject {
    Q_OBJECT
public:
    bool done = false;
    bool resealing = false; // the first write with the key source's secret
    QString error;          // empty on success
Q_SIGNALS:
    void finished();
};

namespace {

// Seals and writes a snapshot; the error text, or nothing on success.
QString sealAndWrite(const QByteArray &key, VaultFile::KeyKind kind, const VaultFile::Clients &clients,
                     const QString &path, const VaultFacility::FileWriter &writer)
{
    const QByteArray sealed = VaultFile::seal(key, clients, kind);
    if (sealed.isEmpty())
        return QStringLiteral("could not seal the vault");
    QString error;
    // An empty text means success to the callers, so a writer that fails without giving a reason
    // gets a default one.
    if (!writer(path, sealed, &error))
        return error.isEmpty() ? QStringLiteral("could not write the vault") : error;
    return {};
}

// Ends a flush once; later calls do nothing. The result is stored before the signal because save
// reads error as soon as it resumes.
void complete(const std::shared_ptr<VaultFacility::Flush> &flush, const QString &error)
{
    if (!flush || flush->done)
        return;
    flush->done = true;
    flush->error = error;
    Q_EMIT flush->finished();
}

} // namespace

VaultFacility::VaultFacility(QString saltPath, FileWriter writer)
    : m_saltPath(std::move(saltPath)), m_writer(std::move(writer))
{
    if (!m_writer)
        m_writer = &VaultFile::writeAtomically;
    // With one thread, writes run in the order they were queued, so an older snapshot can never
    // land on top of a newer one.
    m_writerPool.setMaxThreadCount(1);
}

VaultFacility::~VaultFacility()
{
    // Nothing saved may be lost at quit: finish what the worker holds, then
    // write what was still waiting for the end of its turn.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        OpenVault &v = *it;
        if (v.running) {
            v.job.waitForFinished();
            complete(std::exchange(v.running, nullptr), v.job.result());
        }
        if (v.scheduled)
            complete(std::exchange(v.scheduled, nullptr), sealAndWrite(v.key, v.kind, v.clients, it.key(), m_writer));
        sodium_memzero(v.key.data(), v.key.size());
        sodium_memzero(v.resealFrom.data(), v.resealFrom.size());
    }
    m_writerPool.waitForDone();
}

// Renames a file that cannot be used instead of deleting it. A failed rename is only logged, and
// the caller carries on.
void VaultFacility::moveAside(const QString &file, const QString &reason) const
{
    const QString base = file + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss");
    QString aside = base;
    // rename replaces an existing target silently, so a free name is searched first: the base,
    // then base-1, base-2 and so on. The link test catches dangling links, which exists reports as
    // absent.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0)
        qWarning().noquote() << "[storage]" << reason << "- moved aside to" << aside
                             << "; a fresh vault is started, sign in again";
    else
        qWarning().noquote() << "[storage]" << reason << "- could not move it aside:" << qt_error_string();
}

namespace {

HostError vaultClosed()
{
    return HostError(QStringLiteral("vault closed"));
}

} // namespace

QCoro::Task<void> VaultFacility::settle(QString path)
{
    // Writes of an earlier open land before the file is read again.
    for (;;) {
        const auto it = m_open.constFind(path);
        if (it == m_open.cend())
            co_return;
        std::shared_ptr<Flush> pending = it->running ? it->running : it->scheduled;
        if (!pending)
            co_return;
        if (!pending->done) {
            auto finishing = qCoro(pending.get(), &Flush::finished);
            co_await guarded(this, std::move(finishing), vaultClosed);
        }
    }
}

namespace {

// Argon2id takes tens of milliseconds: keep it off the GUI thread.
QCoro::Task<std::optional<QByteArray>> derivePassphraseKey(QString passphrase, QByteArray salt)
{
    // This uses the global thread pool, not m_writerPool, so a derivation does not hold up vault
    // writes.
    QFuture<std::optional<QByteArray>> derivation =
        QtConcurrent::run(&VaultFile::deriveKey, passphrase.toUtf8(), std::move(salt));
    co_return co_await derivation;
}

// A new random secret stored in `source`; empty, with `reason` set, when the
// source refuses it.
QCoro::Task<QByteArray> storeNewSecret(std::shared_ptr<VaultKeySource> source, QString path, QString *reason)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        *reason = QStringLiteral("no random source");
        co_return QByteArray();
    }
    QByteArray secret(VaultFile::kKeyBytes, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    auto storing = source->write(path, secret);
    const VaultKeySource::Answer stored = co_await std::move(storing);
    // For a write, Found means the source has stored the secret. The secret is returned only then,
    // so no vault gets sealed with a key that could not be found again.
    if (stored.status == VaultKeySource::Status::Found)
        co_return secret;
    sodium_memzero(secret.data(), size_t(secret.size()));
    *reason = stored.reason;
    co_return QByteArray();
}

} // namespace

// Gives nothing while the vault is not open, which includes the time during which open is still
// looking for its key.
std::optional<VaultFile::KeyKind> VaultFacility::keyKind(const QString &path) const
{
    const auto it = m_open.constFind(path);
    if (it == m_open.cend())
        return std::nullopt;
    return it->kind;
}

QCoro::Task<void> VaultFacility::open(QString path, QString passphrase)
{
    using VaultFile::KeyKind;
    using Status = VaultKeySource::Status;
    // Every await goes through the guard: a facility that went meanwhile
    // fails the open with "vault closed".
    QPointer<VaultFacility> self(this); // for the key source's callbacks only
    // A newer open of the same file wins over one still finding its key.
    const quint64 generation = ++m_openGeneration[path];
    const auto stillWanted = [this, &path, generation] {
        if (m_openGeneration.value(path) != generation)
            throw HostError(QStringLiteral("vault open superseded"));
    };
    auto settling = settle(path);
    co_await guarded(this, std::move(settling), vaultClosed);
    m_open.remove(path);

    QString error;
    std::optional<QByteArray> salt = VaultFile::loadOrCreateSalt(m_saltPath, &error);
    if (!salt && (QFileInfo::exists(m_saltPath) || QFileInfo(m_saltPath).isSymLink())) {
        // The vault was sealed with a key from this salt: neither can be used again.
        moveAside(m_saltPath, QStringLiteral("vault salt unusable (%1)").arg(error));
        if (QFileInfo::exists(path))
            moveAside(path, QStringLiteral("vault sealed with that salt"));
        salt = VaultFile::loadOrCreateSalt(m_saltPath, &error);
    }
    if (!salt)
        throw HostError(QStringLiteral("vault salt unusable: ") + error);

    // The file's header says which key sealed it. The key source is asked
    // now only for a vault it sealed: anything else opens with the passphrase
    // and asks it when the first record is written (startFlush).
    const std::shared_ptr<VaultKeySource> source = m_keySource;
    const QString sourceName = source ? source->name() : QStringLiteral("keyring");
    QByteArray bytes;
    std::optional<KeyKind> sealedWith;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        sealedWith = VaultFile::keyKind(bytes);
    }
    const bool askNow = source && sealedWith == KeyKind::Keyring;
    VaultKeySource::Answer keyring;
    keyring.reason = QStringLiteral("none in use");
    if (askNow) {
        // A locked keyring is waited for while its prompt is open: the
        // person is typing its password (awaitingKeyring tells the caller).
        auto asking = source->read(path, [self, path] {
            if (self)
                self->m_awaitingKeyring.insert(path);
        });
        keyring = co_await guarded(this, std::move(asking), vaultClosed);
        m_awaitingKeyring.remove(path);
        stillWanted();
    }
    if (keyring.status == Status::Found && keyring.secret.size() != VaultFile::kKeyBytes) {
        keyring.status = Status::Unavailable;
        keyring.reason = QStringLiteral("its entry is not a secret of this application");
    }
    QByteArray secret = keyring.status == Status::Found ? keyring.secret : QByteArray();
    const auto keepForLater = [&](const QString &why) {
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        qWarning().noquote() << "[storage] the vault is sealed with the" << sourceName << "secret and" << why
                             << "- it is kept for when the" << sourceName << "answers; sign in again";
        throw HostError(QStringLiteral("vault key unavailable: ") + why);
    };

    std::optional<QByteArray> passKey;
    std::optional<VaultFile::Clients> clients;
    if (sealedWith) {
        if (askNow) {
            if (keyring.status == Status::Unavailable && keyring.stayedLocked)
                source->whenUnlocked([self] {
                    if (self && self->m_keyringUnlocked)
                        self->m_keyringUnlocked();
                });
            if (keyring.status == Status::Unavailable)
                keepForLater(QStringLiteral("the %1 is unavailable (%2)").arg(sourceName, keyring.reason));
            if (keyring.status == Status::Missing) {
                // A locked keyring may answer as an empty one: only one that
                // takes a new secret shows that the old one is gone.
                QString refusal;
                auto storing = storeNewSecret(source, path, &refusal);
                secret = co_await guarded(this, std::move(storing), vaultClosed);
                stillWanted();
                if (secret.isEmpty())
                    keepForLater(QStringLiteral("the %1 refused a new secret (%2)").arg(sourceName, refusal));
                moveAside(path, QStringLiteral("the %1 no longer holds the vault's secret").arg(sourceName));
            } else if (const auto key = VaultFile::keyFromSecret(secret, *salt); key) {
                clients = VaultFile::open(*key, bytes);
                if (!clients)
                    moveAside(path, QStringLiteral("vault file damaged or sealed with another secret"));
            }
        } else {
            if (sealedWith == KeyKind::Passphrase) {
                auto deriving = derivePassphraseKey(passphrase, *salt);
                passKey = co_await guarded(this, std::move(deriving), vaultClosed);
                stillWanted();
                if (!passKey)
                    throw HostError(QStringLiteral("vault key derivation failed"));
                clients = VaultFile::open(*passKey, bytes);
            }
            if (!clients)
                moveAside(path, QStringLiteral("vault file unreadable, damaged or sealed with another key"));
        }
    } else if (QFileInfo::exists(path)) {
        moveAside(path, QStringLiteral("vault file unreadable, damaged or sealed with another key"));
    }
    sodium_memzero(bytes.data(), size_t(bytes.size()));

    OpenVault opened;
    opened.salt = *salt;
    opened.generation = generation;
    if (!secret.isEmpty()) {
        const auto key = VaultFile::keyFromSecret(secret, *salt);
        sodium_memzero(secret.data(), size_t(secret.size()));
        if (!key)
            throw HostError(QStringLiteral("vault key from the %1 secret failed").arg(sourceName));
        opened.key = *key;
        opened.kind = KeyKind::Keyring;
        qInfo().noquote() << "[storage] vault key: the" << sourceName << "secret";
    } else {
        if (!passKey) {
            auto deriving = derivePassphraseKey(passphrase, *salt);
            passKey = co_await guarded(this, std::move(deriving), vaultClosed);
            stillWanted();
            if (!passKey)
                throw HostError(QStringLiteral("vault key derivation failed"));
        }
        opened.key = *passKey;
        opened.kind = KeyKind::Passphrase;
        opened.keyringLater = source != nullptr;
        if (source)
            qInfo().noquote() << "[storage] vault key: the build setting until a record is written (the"
                              << sourceName << "is asked then)";
        else
            qInfo().noquote() << QStringLiteral("[storage] vault key: the build setting (%1: %2)").arg(sourceName, keyring.reason);
    }
    const bool fresh = !clients;
    if (clients)
        opened.clients = std::move(*clients);
    m_open.insert(path, std::move(opened));
    if (passKey)
        sodium_memzero(passKey->data(), size_t(passKey->size()));
    if (fresh) {
        auto saving = save(path);
        co_await guarded(this, std::move(saving), vaultClosed);
    }
}

namespace {

bool holdsRecords(const VaultFile::Clients &clients)
{
    return std::any_of(clients.cbegin(), clients.cend(), [](const auto &records) { return !records.isEmpty(); });
}

} // namespace

QCoro::Task<void> VaultFacility::adoptSourceKey(QPointer<VaultFacility> self, QString path, quint64 generation)
{
    using Status = VaultKeySource::Status;
    const std::shared_ptr<VaultKeySource> source = self->m_keySource;
    const QString sourceName = source->name();
    auto asking = source->read(path);
    VaultKeySource::Answer answer = co_await std::move(asking);
    QByteArray secret;
    QString reason = answer.reason;
    if (answer.status == Status::Found && answer.secret.size() == VaultFile::kKeyBytes) {
        // Stored by an earlier move that stopped before its file was in place.
        secret = answer.secret;
    } else if (answer.status == Status::Found) {
        reason = QStringLiteral("its entry is not a secret of this application");
    } else if (answer.status == Status::Missing) {
        auto storing = storeNewSecret(source, path, &reason);
        secret = co_await std::move(storing);
    }
    if (!answer.secret.isEmpty())
        sodium_memzero(answer.secret.data(), size_t(answer.secret.size()));
    // Gone, or opened again meanwhile: that open decides on its own.
    const auto it = self ? self->m_open.find(path) : QHash<QString, OpenVault>::iterator();
    if (!self || it == self->m_open.end() || it->generation != generation) {
        sodium_memzero(secret.data(), size_t(secret.size()));
        co_return;
    }
    OpenVault &v = *it;
    v.askingKeyring = false;
    v.keyringLater = false;
    const std::optional<QByteArray> key =
        secret.isEmpty() ? std::nullopt : VaultFile::keyFromSecret(secret, v.salt);
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (key) {
        v.resealFrom = std::exchange(v.key, *key);
        v.kind = VaultFile::KeyKind::Keyring;
        qInfo().noquote() << "[storage] vault key: the" << sourceName << "secret";
    } else {
        qInfo().noquote() << QStringLiteral("[storage] vault key: the build setting (%1: %2)")
                                 .arg(sourceName, reason.isEmpty() ? QStringLiteral("no secret") : reason);
    }
    self->startFlush(path);
}

// The reference points into m_open, where open removes and inserts entries, so it must not be used
// after a co_await.
VaultFacility::OpenVault &VaultFacility::vault(const QString &path)
{
    auto it = m_open.find(path);
    if (it == m_open.end())
        throw HostError(QStringLiteral("vault not open"));
    return *it;
}

// Throws when the vault is not open or the client is unknown; it never creates a client.
QMap<QString, QByteArray> &VaultFacility::client(const QString &path, const QString &name)
{
    OpenVault &v = vault(path);
    auto it = v.clients.find(name);
    if (it == v.clients.end())
        throw HostError(QStringLiteral("vault client not found"));
    return *it;
}

// Loads nothing, as open has already read all clients; the lookup is there to throw when the
// client is missing.
QCoro::Task<void> VaultFacility::loadClient(QString path, QString name)
{
    client(path, name);
    co_return;
}

QCoro::Task<void> VaultFacility::createClient(QString path, QString name)
{
    OpenVault &v = vault(path);
    // An existing client keeps its records, so a repeated create does no harm.
    if (!v.clients.contains(name))
        v.clients.insert(name, {});
    co_return;
}

QCoro::Task<std::optional<QByteArray>> VaultFacility::getRecord(QString path, QString name, QString key)
{
    const auto &records = client(path, name);
    auto it = records.find(key);
    // No value means the key is absent, which differs from a stored empty value. An unknown client
    // throws instead.
    if (it == records.end())
        co_return std::nullopt;
    co_return QByteArray(*it);
}

QCoro::Task<void> VaultFacility::putRecord(QString path, QString name, QString key, QByteArray value)
{
    // Replaces an earlier value for the key, in memory only: without a later save the change does
    // not reach the disk.
    client(path, name).insert(key, value);
    co_return;
}

QCoro::Task<void> VaultFacility::removeRecord(QString path, QString name, QString key)
{
    client(path, name).remove(key);
    co_return;
}

// Completes when a snapshot taken after this call is on disk. Three saves in one turn share one
// write. A save made during a write does not join it, as that snapshot may lack the latest
// changes; it schedules a second write instead.
QCoro::Task<void> VaultFacility::save(QString path)
{
    OpenVault &v = vault(path);
    std::shared_ptr<Flush> flush = v.scheduled;
    if (!flush) {
        flush = std::make_shared<Flush>();
        v.scheduled = flush;
        // After this turn, unless a write is under way: its end starts the next.
        if (!v.running)
            QTimer::singleShot(0, this, [this, path] { startFlush(path); });
    }
    if (!flush->done)
        co_await qCoro(flush.get(), &Flush::finished);
    // `this` may be gone here (the last saves are written by the destructor).
    if (!flush->error.isEmpty())
        throw HostError(QStringLiteral("vault could not be saved: ") + flush->error);
}

void VaultFacility::startFlush(const QString &path)
{
    const auto it = m_open.find(path);
    if (it == m_open.end() || it->running || !it->scheduled)
        return;
    OpenVault &v = *it;
    // The first record of a vault opened with the passphrase: the key source
    // is asked now, and what is waiting goes out with its answer.
    if (v.keyringLater && m_keySource && holdsRecords(v.clients)) {
        if (!v.askingKeyring) {
            v.askingKeyring = true;
            adoptSourceKey(QPointer<VaultFacility>(this), path, v.generation);
        }
        return;
    }
    v.running = std::exchange(v.scheduled, nullptr);
    v.running->resealing = !v.resealFrom.isEmpty();
    // The snapshot shares the records with the live vault; later changes
    // detach from it, so the worker sees this turn's state.
    v.job = QtConcurrent::run(&m_writerPool, &sealAndWrite, v.key, v.kind, v.clients, path, m_writer);
    ++m_writes;
    awaitJob(QPointer<VaultFacility>(this), path, v.running, v.job);
}

// Runs detached, so its parameters are copies that live as long as the coroutine. When the
// facility is gone there is nothing left to do: the destructor has already completed the flush.
QCoro::Task<void> VaultFacility::awaitJob(QPointer<VaultFacility> self, QString path, std::shared_ptr<Flush> flush,
                                          QFuture<QString> job)
{
    const QString error = co_await job;
    if (self)
        self->finishFlush(path, flush, error);
}

void VaultFacility::finishFlush(const QString &path, const std::shared_ptr<Flush> &flush, const QString &error)
{
    const auto it = m_open.find(path);
    if (it != m_open.end() && it->running == flush) {
        it->running.reset();
        if (flush->resealing && !it->resealFrom.isEmpty()) {
            const QString sourceName = m_keySource ? m_keySource->name() : QStringLiteral("keyring");
            if (error.isEmpty()) {
                qInfo().noquote() << "[storage] vault sealed with the" << sourceName << "secret";
                sodium_memzero(it->resealFrom.data(), size_t(it->resealFrom.size()));
            } else {
                // The file on disk is still the one the passphrase sealed.
                qWarning().noquote() << "[storage] vault could not be re-sealed with the" << sourceName << "secret ("
                                     << error << ") - it stays sealed with the build setting";
                sodium_memzero(it->key.data(), size_t(it->key.size()));
                it->key = it->resealFrom;
                it->kind = VaultFile::KeyKind::Passphrase;
                sodium_memzero(it->resealFrom.data(), size_t(it->resealFrom.size()));
            }
            it->resealFrom.clear();
        }
        // Saves that came while this write ran go out together now.
        if (it->scheduled)
            startFlush(path);
    }
    complete(flush, error);
}

#include "VaultFacility.moc"
