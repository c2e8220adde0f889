#pragma once

#include "records/Participants.h"
#include "stores/ChatStore.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <optional>

// What the person last saw, as it is written to and read from the copy.
struct LocalCopySnapshot {
    QString instance;
    CurrentUser user;
    ChannelList channels;
    QHash<QString, int> unread;
    QHash<QString, int> mentions;
    // Channels opened recently, most recent first; their messages are kept.
    QStringList recent;
    QHash<QString, MessageList> messages;
};

// A copy of what the person last saw, in a private SQLite file beside the
// local storage, so that a start shows it before the server answers and an
// offline start has something to read. It is only ever a cache: a file that
// is damaged, of another schema version or of another instance is never
// trusted (moved aside, or dropped for another instance).
//
// Writes run on a writer thread of their own; a snapshot queued while another
// is written replaces any older queued one, and `drop()` makes sure nothing
// queued before it is written after it.
class LocalCopy : public QObject {
    Q_OBJECT
public:
    static constexpr int SchemaVersion = 1;
    struct Limits {
        int recentChannels = 20;
        int messagesPerChannel = 200;
    };

    explicit LocalCopy(QString filePath, QObject *parent = nullptr);
    LocalCopy(QString filePath, Limits limits, QObject *parent = nullptr);
    ~LocalCopy() override;

    static QString defaultFileName() { return QStringLiteral("local-copy.sqlite3"); }
    const QString &filePath() const { return m_filePath; }
    const Limits &limits() const { return m_limits; }

    // The copy kept for `instance` (normalised URL), read now. Nothing when
    // there is none, when it belongs to another instance (then it is removed)
    // or when it cannot be trusted (then it is moved aside).
    std::optional<LocalCopySnapshot> read(const QString &instance);
    // Queues the snapshot for the writer thread; the limits apply there.
    void write(LocalCopySnapshot snapshot);
    // Removes the copy and every copy moved aside before; a snapshot queued
    // or being written is not kept.
    void drop();
    // Blocks until the queued snapshots are written.
    void waitForWrites();

    // The snapshot with the limits applied: the first `recentChannels` of
    // `recent`, each with its newest `messagesPerChannel` delivered messages.
    static LocalCopySnapshot bounded(LocalCopySnapshot snapshot, const Limits &limits);

private:
    void writerLoop();
    bool writeNow(const LocalCopySnapshot &snapshot);
    bool moveAside();
    void removeFiles();
    void removeAside();

    QString m_filePath;
    Limits m_limits;
    QThreadPool m_writer;
    QMutex m_queueLock;
    std::optional<LocalCopySnapshot> m_queued;
    bool m_writerRunning = false;
    // Raised by drop(): a snapshot queued under an older number is stale.
    quint64 m_generation = 0;
    quint64 m_queuedGeneration = 0;
    // Held while the file is read, written, moved or removed.
    QMutex m_fileLock;
};
