/*
 * Saves the session's state to one SQLite file and reads it back at a start. A snapshot goes
 * through a single queue slot to a pooled thread, which trims it, checks that no drop came in
 * between and replaces the file's whole contents in one transaction. Reading checks the file
 * first, then the schema version, the instance and each record, and gives back either a complete
 * snapshot or nothing. The queue lock guards the slot, the running flag and the generation
 * numbers, while the file lock keeps reads, writes and removals apart. Where both are held, the
 * file lock is taken first.
 */
#include "LocalCopy.h"

#include "StorageFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One SQLite connection for the length of one read or write, on the thread
// that opened it.
class Connection {
public:
    // Qt keeps connections in a process-wide registry by name, and adding a name twice replaces
    // the earlier one. A fresh UUID lets a read on one thread and a write on another each have
    // their own.
    explicit Connection(const QString &path)
        : m_name(u"elvent-copy-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        m_open = db.open();
        // Kept at once, so that callers can tell a damaged file from a disk that refuses without
        // asking the driver again.
        if (!m_open)
            m_error = db.lastError().nativeErrorCode();
    }
    // The inner scope ends the local handle before the name is removed, because Qt warns and
    // breaks queries that still use a connection when it goes. For the same reason a caller's
    // queries and handles must be gone before this object is.
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the registered name, and the first of the two destroyed would remove it
    // under the other.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_open; }
    // SQLite's code when the file could not be opened.
    const QString &error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The copy holds messages and names: readable by its owner only. The file is
// made before SQLite would make it with the umask's mode.
void makePrivate(const QString &filePath)
{
    // O_EXCL makes this a no-op on an existing file, which keeps its mode and contents. A new file
    // is empty, which SQLite takes as a database with user_version 0, and SQLite gives its WAL and
    // shared memory files the mode of the main file.
    const QByteArray path = QFile::encodeName(filePath);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Valid JSON that is an array is refused like broken text, so callers need to test only for
// nullopt.
std::optional<QJsonObject> objectOf(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Gives -1 when the query fails and 0 for a database whose version was never set. It runs on the
// caller's query, so the caller can still read the error from it.
int schemaVersion(QSqlQuery &q)
{
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool isDelivered(const Message &m) { return m.isDelivered() && !m.isTemporary(); }

} // namespace

LocalCopy::LocalCopy(QString filePath, QObject *parent) : LocalCopy(std::move(filePath), Limits{}, parent) {}

LocalCopy::LocalCopy(QString filePath, Limits limits, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_limits(limits)
{
    // With one thread at most, two writer loops can't run side by side.
    m_writer.setMaxThreadCount(1);
}

// The writer loop uses this object's members, so it has to end before they are destroyed. Whatever
// is still queued gets written first.
LocalCopy::~LocalCopy() { m_writer.waitForDone(); }

LocalCopySnapshot LocalCopy::bounded(LocalCopySnapshot s, const Limits &limits)
{
    QStringList recent;
    // Empty ids and repeats don't use up the limit: with a limit of 2, "a", "", "a", "b", "c"
    // gives "a", "b".
    for (const QString &id : std::as_const(s.recent)) {
        if (recent.size() >= limits.recentChannels)
            break;
        if (!id.isEmpty() && !recent.contains(id))
            recent << id;
    }
    QHash<QString, MessageList> messages;
    for (const QString &id : std::as_const(recent)) {
        const MessageList held = s.messages.value(id);
        MessageList kept;
        // Newest last in the store: walk back from the end.
        for (qsizetype i = held.size() - 1; i >= 0 && kept.size() < limits.messagesPerChannel; --i) {
            // Undelivered and temporary messages are skipped without being counted. With a limit
            // of 2 and a, b, c, d held, where c is temporary, d and then b are taken, and
            // prepending leaves them as b, d.
            if (held[i] && isDelivered(*held[i]))
                kept.prepend(held[i]);
        }
        // Channels outside the recent ones lose their messages here but stay in the channel list,
        // which has no limit.
        messages.insert(id, kept);
    }
    s.recent = recent;
    s.messages = std::move(messages);
    return s;
}

// Returns without touching the disk. If the loop is already running, it finds the new snapshot on
// its next round, so a second task isn't started.
void LocalCopy::write(LocalCopySnapshot snapshot)
{
    {
        QMutexLocker lock(&m_queueLock);
        m_queued = std::move(snapshot);
        m_queuedGeneration = m_generation;
        if (m_writerRunning)
            return;
        m_writerRunning = true;
    }
    m_writer.start([this] { writerLoop(); });
}

void LocalCopy::writerLoop()
{
    for (;;) {
        LocalCopySnapshot snapshot;
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_queueLock);
            if (!m_queued) {
                // Cleared under the same lock that showed the slot empty. Otherwise a write()
                // could see the flag still set, start nothing and leave its snapshot waiting.
                m_writerRunning = false;
                return;
            }
            snapshot = std::move(*m_queued);
            generation = m_queuedGeneration;
            m_queued.reset();
        }
        // Trimmed with neither lock held, so a long history doesn't hold up write() or read().
        const LocalCopySnapshot kept = bounded(std::move(snapshot), m_limits);
        // Taken before the generation is compared and held through the write. A drop() that comes
        // after the comparison has to wait for this lock, and then removes what was just written.
        QMutexLocker fileLock(&m_fileLock);
        {
            // A drop since this snapshot was queued: it belongs to a session that ended.
            QMutexLocker lock(&m_queueLock);
            // For example, a snapshot queued under generation 3 is skipped once a drop has raised
            // the number to 4.
            if (generation != m_generation)
                continue;
        }
        if (!writeNow(kept))
            qWarning().noquote() << "[copy] the local copy could not be written";
    }
}

// Enough to wait for the pool, since the loop returns only when the slot is empty.
void LocalCopy::waitForWrites() { m_writer.waitForDone(); }

void LocalCopy::drop()
{
    {
        QMutexLocker lock(&m_queueLock);
        // Raised before the file lock is requested, so a writer that has taken its snapshot but
        // not yet compared generations gives it up. The queue lock is released first, which avoids
        // a deadlock with the writer, who takes the two in the other order.
        ++m_generation;
        m_queued.reset();
    }
    QMutexLocker fileLock(&m_fileLock);
    removeFiles();
    // What was moved aside holds the same history.
    removeAside();
}

void LocalCopy::removeFiles()
{
    // The side files go too, since a leftover log or journal could be applied to a new database of
    // the same name.
    for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
        QFile::remove(m_filePath + suffix);
}

bool LocalCopy::moveAside()
{
    return StorageFiles::moveAside(m_filePath, StorageFiles::asideName(m_filePath), "[copy] local copy not trusted:");
}

void LocalCopy::removeAside() { StorageFiles::removeAside(m_filePath); }

bool LocalCopy::writeNow(const LocalCopySnapshot &s)
{
    // Files left by a version that no longer reads them would be read as ours.
    bool fresh = false;
    // The second round serves only to start over on a new file after the old one was moved aside.
    for (int attempt = 0; attempt < 2; ++attempt) {
        makePrivate(m_filePath);
        std::optional<Connection> c;
        c.emplace(m_filePath);
        QSqlQuery q(c->db());
        const int version = c->isOpen() ? schemaVersion(q) : -1;
        // A disk that refuses (full, read-only) is no sign of a damaged file:
        // the copy stays as it is and this write is lost.
        if (version < 0 && !StorageFiles::isDamage(c->isOpen() ? q.lastError().nativeErrorCode() : c->error())) {
            qWarning().noquote() << "[copy] cannot open the local copy:"
                                 << (c->isOpen() ? q.lastError().text() : c->db().lastError().text());
            return false;
        }
        if (version != 0 && version != SchemaVersion) {
            // The query refers to the connection, so it is let go first. The file must be closed
            // before it is moved.
            q = QSqlQuery();
            c.reset();
            if (fresh || !moveAside())
                return false;
            fresh = true;
            continue;
        }
        QSqlDatabase db = c->db();
        // The journal mode can't be switched to WAL inside a transaction, so this comes before it.
        // The version is set last: a file broken off earlier still reads 0 and goes through these
        // steps again.
        bool ok = q.exec(u"PRAGMA journal_mode=WAL"_s)
            && q.exec(u"CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"_s)
            && q.exec(u"CREATE TABLE IF NOT EXISTS channels (pos INTEGER PRIMARY KEY, id TEXT NOT NULL, "
                      "unread INTEGER NOT NULL, mentions INTEGER NOT NULL, record TEXT NOT NULL)"_s)
            && q.exec(u"CREATE TABLE IF NOT EXISTS messages (channel_id TEXT NOT NULL, pos INTEGER NOT NULL, "
                      "record TEXT NOT NULL, PRIMARY KEY (channel_id, pos))"_s)
            && q.exec(u"PRAGMA user_version = %1"_s.arg(SchemaVersion));
        if (!ok)
            return false;
        if (!db.transaction())
            return false;
        // The old rows go in the same transaction as the new ones come, so a failure further down
        // leaves the previous copy as it was.
        ok = q.exec(u"DELETE FROM meta"_s) && q.exec(u"DELETE FROM channels"_s) && q.exec(u"DELETE FROM messages"_s);
        const auto putMeta = [&](const QString &key, const QString &value) {
            q.prepare(u"INSERT INTO meta (key, value) VALUES (?, ?)"_s);
            q.addBindValue(key);
            // A null QString is bound as SQL NULL, which the NOT NULL column refuses.
            q.addBindValue(value.isNull() ? u""_s : value);
            return q.exec();
        };
        ok = ok && putMeta(u"instance"_s, s.instance) && putMeta(u"user"_s, compact(s.user.toJson()))
            && putMeta(u"recent"_s,
                       QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(s.recent)).toJson(QJsonDocument::Compact)))
            && putMeta(u"savedAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        if (ok) {
            q.prepare(u"INSERT INTO channels (pos, id, unread, mentions, record) VALUES (?, ?, ?, ?, ?)"_s);
            for (qsizetype i = 0; ok && i < s.channels.size(); ++i) {
                const Channel &ch = s.channels[i];
                // The list index is stored as the position, and reading sorts by it to get the
                // same order back.
                q.addBindValue(qlonglong(i));
                q.addBindValue(ch.id);
                q.addBindValue(s.unread.value(ch.id));
                q.addBindValue(s.mentions.value(ch.id));
                q.addBindValue(compact(ch.toJson()));
                ok = q.exec();
            }
        }
        if (ok) {
            q.prepare(u"INSERT INTO messages (channel_id, pos, record) VALUES (?, ?, ?)"_s);
            for (auto it = s.messages.cbegin(); ok && it != s.messages.cend(); ++it) {
                for (qsizetype i = 0; ok && i < it.value().size(); ++i) {
                    q.addBindValue(it.key());
                    q.addBindValue(qlonglong(i));
                    q.addBindValue(compact(it.value()[i]->toJson()));
                    ok = q.exec();
                }
            }
        }
        if (!ok) {
            qWarning().noquote() << "[copy] write failed:" << q.lastError().text();
            db.rollback();
            return false;
        }
        return db.commit();
    }
    return false;
}

std::optional<LocalCopySnapshot> LocalCopy::read(const QString &instance)
{
    QMutexLocker fileLock(&m_fileLock);
    // Opening a missing path would create an empty database, so absence is settled first.
    if (!QFile::exists(m_filePath))
        return std::nullopt;
    // Starts as Damaged, so each plain return below means that the contents didn't hold up. Other
    // results have to be set explicitly.
    enum class Outcome { Read, None, OtherInstance, Damaged, Refused } outcome = Outcome::Damaged;
    LocalCopySnapshot s;
    {
        Connection c(m_filePath);
        QSqlQuery q(c.db());
        // A query that fails for want of a usable disk says nothing of the file.
        const auto refused = [&](const QString &code) {
            if (!StorageFiles::isDamage(code))
                outcome = Outcome::Refused;
        };
        // A lambda, so that any check can stop the reading early while the switch below still
        // runs. By then the enclosing block has closed the connection, and the file can be moved
        // or removed.
        [&] {
            if (!c.isOpen())
                return refused(c.error());
            // quick_check reads every page: a torn or foreign file fails here.
            if (!q.exec(u"PRAGMA quick_check"_s) || !q.next())
                return refused(q.lastError().nativeErrorCode());
            if (q.value(0).toString() != u"ok")
                return;
            const int version = schemaVersion(q);
            if (version < 0)
                return refused(q.lastError().nativeErrorCode());
            if (version == 0) {
                // Made but never written (a write that failed at once).
                outcome = Outcome::None;
                return;
            }
            if (version != SchemaVersion)
                return;
            QHash<QString, QString> meta;
            if (!q.exec(u"SELECT key, value FROM meta"_s))
                return refused(q.lastError().nativeErrorCode());
            while (q.next())
                meta.insert(q.value(0).toString(), q.value(1).toString());
            if (!meta.contains(u"instance"_s))
                return;
            s.instance = meta.value(u"instance"_s);
            if (s.instance != instance) {
                outcome = Outcome::OtherInstance;
                return;
            }
            const auto user = objectOf(meta.value(u"user"_s));
            if (!user)
                return;
            s.user = CurrentUser::fromJson(*user);
            const QJsonDocument recent = QJsonDocument::fromJson(meta.value(u"recent"_s).toUtf8());
            if (!recent.isArray())
                return;
            for (const QJsonValue &v : recent.array())
                s.recent << v.toString();
            if (!q.exec(u"SELECT id, unread, mentions, record FROM channels ORDER BY pos"_s))
                return refused(q.lastError().nativeErrorCode());
            while (q.next()) {
                const auto record = objectOf(q.value(3).toString());
                if (!record)
                    return;
                Channel ch = Channel::fromJson(*record);
                // The id is stored both in its column and in the record, and a mismatch condemns
                // the whole file.
                if (ch.id.isEmpty() || ch.id != q.value(0).toString())
                    return;
                // Zero counts are left out, and the writer's value() lookup turns a missing entry
                // back into 0.
                if (const int n = q.value(1).toInt())
                    s.unread.insert(ch.id, n);
                if (const int n = q.value(2).toInt())
                    s.mentions.insert(ch.id, n);
                s.channels.append(std::move(ch));
            }
            if (!q.exec(u"SELECT channel_id, record FROM messages ORDER BY channel_id, pos"_s))
                return refused(q.lastError().nativeErrorCode());
            while (q.next()) {
                const auto record = objectOf(q.value(1).toString());
                if (!record)
                    return;
                auto m = std::make_shared<Message>(Message::fromJson(*record));
                if (m->id.isEmpty())
                    return;
                s.messages[q.value(0).toString()].append(std::move(m));
            }
            // Reached only after every row was accepted, so a partly filled snapshot is never
            // returned.
            outcome = Outcome::Read;
        }();
    }
    switch (outcome) {
    case Outcome::Read:
        return s;
    case Outcome::None:
        return std::nullopt;
    case Outcome::OtherInstance:
        // The copy of another instance is of no use once the instance changed.
        removeFiles();
        return std::nullopt;
    case Outcome::Damaged:
        moveAside();
        return std::nullopt;
    case Outcome::Refused:
        qWarning().noquote() << "[copy] the local copy could not be read, left in place";
        return std::nullopt;
    }
    return std::nullopt;
}
