#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// The encrypted credential vault: key derived by Argon2id over the salt file,
// records kept per named client. Failures throw HostError.
class VaultFacility {
public:
    explicit VaultFacility(QString saltPath);
    ~VaultFacility();

    const QString &saltPath() const { return m_saltPath; }

    QCoro::Task<void> open(QString path, QString passphrase);
    QCoro::Task<void> loadClient(QString path, QString client);
    QCoro::Task<void> createClient(QString path, QString client);
    QCoro::Task<std::optional<QByteArray>> getRecord(QString path, QString client, QString key);
    QCoro::Task<void> putRecord(QString path, QString client, QString key, QByteArray value);
    QCoro::Task<void> removeRecord(QString path, QString client, QString key);
    QCoro::Task<void> save(QString path);

private:
    QString m_saltPath;
};
