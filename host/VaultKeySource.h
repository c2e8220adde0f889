#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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
        bool stayedLocked = false; // Unavailable: locked, its prompt dismissed
    };

    virtual ~VaultKeySource() = default;
    // Named in the log ("keyring").
    virtual QString name() const = 0;
    // With `whileLocked`, a store that is locked (it shows its own unlock
    // prompt) calls it and is waited for until the prompt is answered; without
    // it, or for a store that is absent, the source's time limit applies.
    virtual QCoro::Task<Answer> read(QString vaultPath, std::function<void()> whileLocked = {}) = 0;
    // Found once stored, Unavailable with the reason otherwise.
    virtual QCoro::Task<Answer> write(QString vaultPath, QByteArray secret) = 0;
    // Calls `unlocked` once, when a store that stayed locked is unlocked
    // (by another program, or a prompt of a later read).
    virtual void whenUnlocked(std::function<void()> unlocked) { (void)unlocked; }
};

// The desktop keyring (any Secret Service on the session bus) through
// qtkeychain: one entry of service `service` per vault path, holding
// the secret in Base64. Never falls back to a plain file. Before a read it
// asks the bus whether a Secret Service is there and whether its default
// collection is locked: an absent service answers Unavailable within the
// limit, a locked one may be waited for while its prompt is open.
class KeyringKeySource : public VaultKeySource {
public:
    explicit KeyringKeySource(QString service, int answerLimitMs = 1500);

    QString name() const override { return QStringLiteral("keyring"); }
    QCoro::Task<Answer> read(QString vaultPath, std::function<void()> whileLocked = {}) override;
    QCoro::Task<Answer> write(QString vaultPath, QByteArray secret) override;
    // Removes the entry of `vaultPath`; true when it is gone (tests).
    QCoro::Task<bool> remove(QString vaultPath);
    // Whether the default collection is locked; nothing when no Secret
    // Service answers within the limit or it has no default collection.
    QCoro::Task<std::optional<bool>> collectionLocked();
    void whenUnlocked(std::function<void()> unlocked) override;

private:
    QString m_service;
    int m_limitMs;
    std::shared_ptr<class KeyringUnlockWatch> m_watch;
};
