#include "LocalStorage.h"

#include "StorageFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
LocalStorage *g_shared = nullptr;
}

LocalStorage *LocalStorage::shared() { return g_shared; }
void LocalStorage::setShared(LocalStorage *storage) { g_shared = storage; }

LocalStorage::LocalStorage(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath)),
      m_connection(QStringLiteral("elvent-local-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // No file yet (a first start): nothing to read, and SQLite (its library
    // and the file's creation) waits for the first write. A file that exists
    // is opened now, so that a damaged one is set aside before any read.
    m_deferred = !QFile::exists(m_filePath);
    if (!m_deferred)
        openFile();
}

bool LocalStorage::ready() const
{
    if (m_deferred)
        const_cast<LocalStorage *>(this)->openFile();
    return m_open;
}

bool LocalStorage::isOpen() const { return ready(); }

bool LocalStorage::isOnDisk() const { return ready() && m_onDisk; }

bool LocalStorage::nothingStored() const { return m_deferred && !QFile::exists(m_filePath); }

void LocalStorage::openFile()
{
    m_deferred = false;
    makePrivate();
    Opened opened = openAt(m_filePath);
    if (opened == Opened::Damaged) {
        // A file SQLite cannot read: keep it for inspection and start afresh.
        close();
        if (moveAside()) {
            makePrivate();
            opened = openAt(m_filePath);
        }
    }
    if (opened == Opened::Yes) {
        m_onDisk = true;
        return;
    }
    // A full or read-only disk, or a file moved aside in vain: what is on
    // disk stays as it is for a later start.
    close();
    qWarning().noquote() << "[storage] local storage unusable, values last until the application quits";
    openAt(QStringLiteral(":memory:"));
}

LocalStorage::~LocalStorage()
{
    if (g_shared == this)
        g_shared = nullptr;
    close();
}

void LocalStorage::makePrivate()
{
    // Drafts and the credential mirror are this account's alone. SQLite gives
    // its journal files the database file's mode, so the file is made before
    // SQLite would make it with the umask's mode; older files are tightened.
    const QByteArray path = QFile::encodeName(m_filePath);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QByteArray file = path + suffix;
        struct stat st {};
        if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
            ::chmod(file.constData(), st.st_mode & 0700);
    }
}

LocalStorage::Opened LocalStorage::openAt(const QString &databaseName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(databaseName);
    if (!db.open())
        return StorageFiles::isDamage(db.lastError().nativeErrorCode()) ? Opened::Damaged : Opened::Failed;
    QSqlQuery q(db);
    const auto failed = [&] {
        qWarning().noquote() << "[storage] cannot open local storage:" << q.lastError().text();
        return StorageFiles::isDamage(q.lastError().nativeErrorCode()) ? Opened::Damaged : Opened::Failed;
    };
    // quick_check reads every page: a damaged or foreign file fails here
    // rather than later in the middle of a write.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return failed();
    if (q.value(0).toString() != u"ok")
        return Opened::Damaged;
    if (databaseName != u":memory:") {
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
            return failed();
        if (q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
            return Opened::Failed;
    }
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")))
        return failed();
    m_open = true;
    return Opened::Yes;
}

void LocalStorage::close()
{
    m_open = false;
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool LocalStorage::moveAside()
{
    return StorageFiles::moveAside(m_filePath, StorageFiles::asideName(m_filePath), "[storage] local storage file damaged:");
}

std::optional<QString> LocalStorage::get(const QString &key) const
{
    if (nothingStored() || !ready())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM entries WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool LocalStorage::set(const QString &key, const QString &value)
{
    if (!ready())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO entries (key, value) VALUES (?, ?) "
                             "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    q.addBindValue(key);
    // A null QString would bind as SQL NULL; an empty text is a value.
    q.addBindValue(value.isNull() ? QStringLiteral("") : value);
    if (q.exec())
        return true;
    qWarning().noquote() << "[storage] write failed:" << q.lastError().text();
    return false;
}

bool LocalStorage::remove(const QString &key)
{
    if (nothingStored())
        return true;
    if (!ready())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
    q.addBindValue(key);
    if (q.exec())
        return true;
    qWarning().noquote() << "[storage] write failed:" << q.lastError().text();
    return false;
}

QStringList LocalStorage::keys(const QString &prefix) const
{
    QStringList out;
    if (nothingStored() || !ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT key FROM entries WHERE substr(key, 1, length(?)) = ? ORDER BY key"));
    q.addBindValue(prefix.isNull() ? QStringLiteral("") : prefix);
    q.addBindValue(prefix.isNull() ? QStringLiteral("") : prefix);
    if (!q.exec())
        return out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
