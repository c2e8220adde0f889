#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Where the vault's secret lives outside the data directory: a copy of that
// directory alone must not open the vault. One secret per vault file.
class VaultKeySource {
public:
    enum class Status {
        Found,      // the secret is there (`secret`)
        Missing,    // the store answers and holds no secret for this vault
        Unavailable // no store, locked, refused or no answer in time (`reason`)
    };
    struct Answer {
        Status status = Status::Unavailable;
        QByteArray secret;
        QString reason;
    };

    virtual ~VaultKeySource() = default;
    // Named in the log ("keyring").
    virtual QString name() const = 0;
    virtual QCoro::Task<Answer> read(QString vaultPath) = 0;
    // Found once stored, Unavailable with the reason otherwise.
    virtual QCoro::Task<Answer> write(QString vaultPath, QByteArray secret) = 0;
};

// The desktop keyring (any Secret Service on the session bus) through
// qtkeychain: one entry of service `service` per vault path, holding
// the secret in Base64. Never falls back to a plain file.
class KeyringKeySource : public VaultKeySource {
public:
    explicit KeyringKeySource(QString service, int answerLimitMs = 1500);

    QString name() const override { return QStringLiteral("keyring"); }
    QCoro::Task<Answer> read(QString vaultPath) override;
    QCoro::Task<Answer> write(QString vaultPath, QByteArray secret) override;
    // Removes the entry of `vaultPath`; true when it is gone (tests).
    QCoro::Task<bool> remove(QString vaultPath);

private:
    QString m_service;
    int m_limitMs;
};
