#pragma once

#include "VaultFile.h"
#include "VaultKeySource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

// The encrypted credential vault: records kept per named client, one vault per
// file path. Its key comes from a secret in the key source (the desktop
// keyring) when one answers, otherwise from the passphrase given to open()
// (a build setting) by Argon2id; either way bound to the salt file. All calls
// come from the main thread; the key derivation and the sealing and writing of
// the file run on workers. Failures throw HostError.
class VaultFacility : public QObject {
public:
    // Writes a whole vault file in one step; tests replace it to simulate a
    // crash in the middle of a save. Called on a worker thread.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &data, QString *error)>;

    explicit VaultFacility(QString saltPath, FileWriter writer = {});
    // Saves still waiting are written before the vault goes away.
    ~VaultFacility() override;

    const QString &saltPath() const { return m_saltPath; }
    // Without a source, the passphrase is the only key.
    void setKeySource(std::shared_ptr<VaultKeySource> source) { m_keySource = std::move(source); }

    // Finds the key and reads the file, or creates it when absent. A salt
    // or a vault file that cannot be used (wrong length, unreadable, damaged,
    // sealed with another key) is moved aside and a fresh vault is started:
    // the stored values are lost, the vault works again.
    //
    // With a key source, the source is asked only for a vault it sealed, or
    // when the first record must be written: a new vault, or one sealed with
    // the passphrase, opens with the passphrase without asking it (a keyring
    // may answer with a prompt of its own). The first save that holds a
    // record then asks the source; if it answers, the vault is re-sealed once
    // with its secret (stored first, when new; the file is replaced in one
    // rename; a stop at any point leaves a vault that the next open reads),
    // otherwise it stays sealed with the passphrase. A vault sealed with a
    // secret the source no longer holds is moved aside. When the source does
    // not answer, a vault sealed with its secret is left as it is and the
    // open fails (the person signs in again).
    QCoro::Task<void> open(QString path, QString passphrase);
    // An open of `path` is waiting for the key source's own unlock prompt
    // (a locked keyring) to be answered.
    bool awaitingKeyring(const QString &path) const { return m_awaitingKeyring.contains(path); }
    // Called when the key source, locked at an open that then failed, is
    // unlocked: the vault can be opened again.
    void setKeyringUnlockedHandler(std::function<void()> handler) { m_keyringUnlocked = std::move(handler); }
    // The key kind of the open vault at `path`, if open.
    std::optional<VaultFile::KeyKind> keyKind(const QString &path) const;
    QCoro::Task<void> loadClient(QString path, QString client);
    QCoro::Task<void> createClient(QString path, QString client);
    QCoro::Task<std::optional<QByteArray>> getRecord(QString path, QString client, QString key);
    QCoro::Task<void> putRecord(QString path, QString client, QString key, QByteArray value);
    QCoro::Task<void> removeRecord(QString path, QString client, QString key);
    // Completes once the file holds the vault as it is now. Saves asked for
    // in one turn of the event loop are written once, after that turn.
    QCoro::Task<void> save(QString path);

    // How many times a vault file was written (for tests and measurements).
    int writes() const { return m_writes; }

    struct Flush;

private:
    struct OpenVault {
        QByteArray key;
        VaultFile::Clients clients;
        VaultFile::KeyKind kind = VaultFile::KeyKind::Passphrase;
        QByteArray salt;
        quint64 generation = 0;    // of the open that made it
        bool keyringLater = false; // sealed with the passphrase, the source not asked yet
        bool askingKeyring = false;
        QByteArray resealFrom;     // the passphrase key, until the first write with the secret
        std::shared_ptr<Flush> scheduled; // collects the saves of this turn
        std::shared_ptr<Flush> running;   // being written by the worker
        QFuture<QString> job;             // of `running`
    };
    OpenVault &vault(const QString &path);
    QMap<QString, QByteArray> &client(const QString &path, const QString &name);
    void startFlush(const QString &path);
    void finishFlush(const QString &path, const std::shared_ptr<Flush> &flush, const QString &error);
    static QCoro::Task<void> awaitJob(QPointer<VaultFacility> self, QString path, std::shared_ptr<Flush> flush,
                                      QFuture<QString> job);
    QCoro::Task<void> settle(QString path);
    // Asks the key source for the secret of a vault opened with the
    // passphrase, then writes what is waiting with the key it gives.
    static QCoro::Task<void> adoptSourceKey(QPointer<VaultFacility> self, QString path, quint64 generation);
    void moveAside(const QString &file, const QString &reason) const;

    QString m_saltPath;
    FileWriter m_writer;
    std::shared_ptr<VaultKeySource> m_keySource;
    QHash<QString, OpenVault> m_open;
    QHash<QString, quint64> m_openGeneration;
    QSet<QString> m_awaitingKeyring;
    std::function<void()> m_keyringUnlocked;
    // One writer thread: the files are written in the order they were saved.
    QThreadPool m_writerPool;
    int m_writes = 0;
};
