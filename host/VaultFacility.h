#pragma once

#include "VaultFile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// The encrypted credential vault: key derived by Argon2id over the salt file,
// records kept per named client, one vault per file path. All calls come from
// the main thread; only the key derivation runs on a worker. Failures throw
// HostError.
class VaultFacility {
public:
    // Writes a whole vault file in one step; tests replace it to simulate a
    // crash in the middle of a save.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &data, QString *error)>;

    explicit VaultFacility(QString saltPath, FileWriter writer = {});
    ~VaultFacility();

    const QString &saltPath() const { return m_saltPath; }

    // Derives the key and reads the file, or creates it when absent. A wrong
    // key or a damaged file fails and leaves the file untouched.
    QCoro::Task<void> open(QString path, QString passphrase);
    QCoro::Task<void> loadClient(QString path, QString client);
    QCoro::Task<void> createClient(QString path, QString client);
    QCoro::Task<std::optional<QByteArray>> getRecord(QString path, QString client, QString key);
    QCoro::Task<void> putRecord(QString path, QString client, QString key, QByteArray value);
    QCoro::Task<void> removeRecord(QString path, QString client, QString key);
    QCoro::Task<void> save(QString path);

private:
    struct OpenVault {
        QByteArray key;
        VaultFile::Clients clients;
    };
    OpenVault &vault(const QString &path);
    QMap<QString, QByteArray> &client(const QString &path, const QString &name);
    void write(const QString &path, const OpenVault &vault);

    QString m_saltPath;
    FileWriter m_writer;
    QHash<QString, OpenVault> m_open;
    QHash<QString, quint64> m_openGeneration;
};
