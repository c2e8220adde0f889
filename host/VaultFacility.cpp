#include "VaultFacility.h"

#include "HostBridge.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

VaultFacility::VaultFacility(QString saltPath, FileWriter writer)
    : m_saltPath(std::move(saltPath)), m_writer(std::move(writer))
{
    if (!m_writer)
        m_writer = &VaultFile::writeAtomically;
}

VaultFacility::~VaultFacility()
{
    for (OpenVault &v : m_open)
        sodium_memzero(v.key.data(), v.key.size());
}

QCoro::Task<void> VaultFacility::open(QString path, QString passphrase)
{
    // A newer open of the same file wins over one still deriving its key.
    const quint64 generation = ++m_openGeneration[path];
    m_open.remove(path);

    QString error;
    const std::optional<QByteArray> salt = VaultFile::loadOrCreateSalt(m_saltPath, &error);
    if (!salt)
        throw HostError(QStringLiteral("vault salt unusable: ") + error);

    // Argon2id takes tens of milliseconds: keep it off the GUI thread.
    QFuture<std::optional<QByteArray>> derivation =
        QtConcurrent::run(&VaultFile::deriveKey, passphrase.toUtf8(), *salt);
    const std::optional<QByteArray> key = co_await derivation;
    if (!key)
        throw HostError(QStringLiteral("vault key derivation failed"));
    if (m_openGeneration.value(path) != generation)
        throw HostError(QStringLiteral("vault open superseded"));

    OpenVault opened{*key, {}};
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw HostError(QStringLiteral("vault file unreadable: ") + file.errorString());
        auto clients = VaultFile::open(opened.key, file.readAll());
        if (!clients)
            throw HostError(QStringLiteral("vault cannot be opened: wrong key or damaged file"));
        opened.clients = std::move(*clients);
    } else {
        write(path, opened);
    }
    m_open.insert(path, std::move(opened));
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

void VaultFacility::write(const QString &path, const OpenVault &v)
{
    const QByteArray sealed = VaultFile::seal(v.key, v.clients);
    QString error;
    if (sealed.isEmpty() || !m_writer(path, sealed, &error))
        throw HostError(QStringLiteral("vault could not be saved: ") + error);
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
    co_return *it;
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
    write(path, vault(path));
    co_return;
}
