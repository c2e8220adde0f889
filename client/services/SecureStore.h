#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class HostBridge;
class LocalStorage;

// The few values that must survive a restart (tokens, instance URL, client id,
// server history): kept in the host's encrypted vault, with a plain copy of the
// non-secret ones in LocalStorage under "elvent:" + key (the mirror). Nothing
// here ever throws: storage trouble shows up as a missing value or a write
// that did not persist.
class SecureStore : public QObject {
    Q_OBJECT
public:
    struct Options {
        HostBridge *host = nullptr;
        LocalStorage *mirror = nullptr;
        QString passphrase = defaultPassphrase();
        int openLimitMs = 2000;
    };

    explicit SecureStore(Options options, QObject *parent = nullptr);
    ~SecureStore() override;

    QCoro::Task<std::optional<QString>> readValue(QString key);
    QCoro::Task<void> writeValue(QString key, QString value);
    QCoro::Task<void> removeValue(QString key);

    // The mirror can arrive after the store was made (the start-up flow opens
    // LocalStorage once it knows the data directory).
    void setMirror(LocalStorage *mirror) { m_options.mirror = mirror; }

    // The vault's open waits for the keyring's unlock prompt: its limit
    // does not run meanwhile.
    bool awaitingKeyring() const;
    // Once set, the vault is not tried again for the life of this store.
    bool isUnavailable() const { return m_unavailable; }
    // The vault holds the session's secret and no keyring key seals it: only
    // the file's permissions protect the credentials.
    bool fileProtectionOnly() const { return m_fileProtectionOnly; }

    static bool isSecret(const QString &key);
    static QString mirrorKey(const QString &key) { return QStringLiteral("elvent:") + key; }
    static QString defaultPassphrase();
    static QString clientName() { return QStringLiteral("elvent"); }
    static QString vaultFileName() { return QStringLiteral("vault.hold"); }

Q_SIGNALS:
    void fileProtectionOnlyChanged();
    // The keyring that kept the vault closed is unlocked: the vault is tried
    // again at the next read.
    void vaultReopenable();

private:
    struct PendingOpen;
    // True when the vault client is ready.
    QCoro::Task<bool> openVault();
    static QCoro::Task<void> runOpen(QPointer<SecureStore> self, std::shared_ptr<PendingOpen> pending);
    void settle(PendingOpen *pending, bool ok);
    void saveVault();
    static QCoro::Task<void> finishSave(QPointer<SecureStore> self, QCoro::Task<void> saving);
    // Asks the host which key seals the vault once it holds the secret.
    static QCoro::Task<void> followProtection(QPointer<SecureStore> self);
    void setHoldsSecret(bool holds);

    std::optional<QString> mirrorGet(const QString &key) const;
    void mirrorSet(const QString &key, const QString &value);
    void mirrorRemove(const QString &key);

    Options m_options;
    bool m_unavailable = false;
    bool m_clientReady = false;
    bool m_holdsSecret = false;
    bool m_fileProtectionOnly = false;
    QString m_vaultPath;
    std::shared_ptr<PendingOpen> m_pending;
};
