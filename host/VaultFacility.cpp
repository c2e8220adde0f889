#include "VaultFacility.h"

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

#include <cstdio>
#include <sodium.h>

// One write of a vault file, shared by every save it answers.
struct VaultFacility::Flush : QObject {
    Q_OBJECT
public:
    bool done = false;
    QString error; // empty on success
Q_SIGNALS:
    void finished();
};

namespace {

// Seals and writes a snapshot; the error text, or nothing on success.
QString sealAndWrite(const QByteArray &key, const VaultFile::Clients &clients, const QString &path,
                     const VaultFacility::FileWriter &writer)
{
    const QByteArray sealed = VaultFile::seal(key, clients);
    if (sealed.isEmpty())
        return QStringLiteral("could not seal the vault");
    QString error;
    if (!writer(path, sealed, &error))
        return error.isEmpty() ? QStringLiteral("could not write the vault") : error;
    return {};
}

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
            complete(std::exchange(v.scheduled, nullptr), sealAndWrite(v.key, v.clients, it.key(), m_writer));
        sodium_memzero(v.key.data(), v.key.size());
    }
    m_writerPool.waitForDone();
}

void VaultFacility::moveAside(const QString &file, const QString &reason) const
{
    const QString base = file + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss");
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0)
        qWarning().noquote() << "[storage]" << reason << "- moved aside to" << aside
                             << "; a fresh vault is started, sign in again";
    else
        qWarning().noquote() << "[storage]" << reason << "- could not move it aside:" << qt_error_string();
}

QCoro::Task<void> VaultFacility::settle(QString path)
{
    // Writes of an earlier open land before the file is read again.
    QPointer<VaultFacility> self(this);
    for (;;) {
        if (!self)
            co_return;
        const auto it = self->m_open.constFind(path);
        if (it == self->m_open.cend())
            co_return;
        std::shared_ptr<Flush> pending = it->running ? it->running : it->scheduled;
        if (!pending)
            co_return;
        if (!pending->done)
            co_await qCoro(pending.get(), &Flush::finished);
    }
}

QCoro::Task<void> VaultFacility::open(QString path, QString passphrase)
{
    QPointer<VaultFacility> self(this);
    // A newer open of the same file wins over one still deriving its key.
    const quint64 generation = ++m_openGeneration[path];
    co_await settle(path);
    if (!self)
        throw HostError(QStringLiteral("vault closed"));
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

    // Argon2id takes tens of milliseconds: keep it off the GUI thread.
    QFuture<std::optional<QByteArray>> derivation =
        QtConcurrent::run(&VaultFile::deriveKey, passphrase.toUtf8(), *salt);
    const std::optional<QByteArray> key = co_await derivation;
    if (!self)
        throw HostError(QStringLiteral("vault closed"));
    if (!key)
        throw HostError(QStringLiteral("vault key derivation failed"));
    if (m_openGeneration.value(path) != generation)
        throw HostError(QStringLiteral("vault open superseded"));

    OpenVault opened{*key, {}, {}, {}, {}};
    bool fresh = true;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        std::optional<VaultFile::Clients> clients;
        if (file.open(QIODevice::ReadOnly))
            clients = VaultFile::open(opened.key, file.readAll());
        file.close();
        if (clients) {
            opened.clients = std::move(*clients);
            fresh = false;
        } else {
            moveAside(path, QStringLiteral("vault file unreadable, damaged or sealed with another key"));
        }
    }
    m_open.insert(path, std::move(opened));
    if (fresh) {
        auto saving = save(path);
        co_await std::move(saving);
    }
}

VaultFacility::OpenVault &VaultFacility::vault(const QString &path)
{
    auto it = m_open.find(path);
    if (it == m_open.end())
        throw HostError(QStringLiteral("vault not open"));
    return *it;
}

QMap<QString, QByteArray> &VaultFacility::client(const QString &path, const QString &name)
{
    OpenVault &v = vault(path);
    auto it = v.clients.find(name);
    if (it == v.clients.end())
        throw HostError(QStringLiteral("vault client not found"));
    return *it;
}

QCoro::Task<void> VaultFacility::loadClient(QString path, QString name)
{
    client(path, name);
    co_return;
}

QCoro::Task<void> VaultFacility::createClient(QString path, QString name)
{
    OpenVault &v = vault(path);
    if (!v.clients.contains(name))
        v.clients.insert(name, {});
    co_return;
}

QCoro::Task<std::optional<QByteArray>> VaultFacility::getRecord(QString path, QString name, QString key)
{
    const auto &records = client(path, name);
    auto it = records.find(key);
    if (it == records.end())
        co_return std::nullopt;
    co_return QByteArray(*it);
}

QCoro::Task<void> VaultFacility::putRecord(QString path, QString name, QString key, QByteArray value)
{
    client(path, name).insert(key, value);
    co_return;
}

QCoro::Task<void> VaultFacility::removeRecord(QString path, QString name, QString key)
{
    client(path, name).remove(key);
    co_return;
}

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
    v.running = std::exchange(v.scheduled, nullptr);
    // The snapshot shares the records with the live vault; later changes
    // detach from it, so the worker sees this turn's state.
    v.job = QtConcurrent::run(&m_writerPool, &sealAndWrite, v.key, v.clients, path, m_writer);
    ++m_writes;
    awaitJob(QPointer<VaultFacility>(this), path, v.running, v.job);
}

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
        // Saves that came while this write ran go out together now.
        if (it->scheduled)
            startFlush(path);
    }
    complete(flush, error);
}

#include "VaultFacility.moc"
