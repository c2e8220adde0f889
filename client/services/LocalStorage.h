#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The interface's persistent key-value storage: one SQLite file in the
// application-data directory. Calls are synchronous and never throw; a failing
// read gives nothing and a failing write (a full or read-only disk) returns
// false and changes nothing. A damaged file is moved aside and a fresh one
// started; a file that cannot be opened for another reason stays untouched and
// values last in memory until the application quits (`isOnDisk()` is false).
// The files are readable by their owner only. Without a file yet, reads give
// nothing and SQLite is first loaded at the first write (a first start draws
// its sign-in screen without it).
class LocalStorage : public QObject {
    Q_OBJECT
public:
    explicit LocalStorage(QString filePath, QObject *parent = nullptr);
    ~LocalStorage() override;

    const QString &filePath() const { return m_filePath; }
    // False only when neither the file nor a fallback in memory could be used.
    bool isOpen() const;
    // False while values are kept in memory only.
    bool isOnDisk() const;

    std::optional<QString> get(const QString &key) const;
    bool set(const QString &key, const QString &value);
    bool remove(const QString &key);
    // Keys that begin with `prefix` (all keys for an empty prefix), sorted.
    QStringList keys(const QString &prefix = {}) const;

    // The storage of the running interface, once the start-up flow opened it.
    static LocalStorage *shared();
    static void setShared(LocalStorage *storage);

    static QString defaultFileName() { return QStringLiteral("local-storage.sqlite3"); }

private:
    enum class Opened { Yes, Damaged, Failed };
    Opened openAt(const QString &databaseName);
    void openFile();
    // Opens the file if it waited for a first use; false when unusable.
    bool ready() const;
    // No file yet and none opened: nothing to read or remove.
    bool nothingStored() const;
    void close();
    bool moveAside();
    void makePrivate();

    QString m_filePath;
    QString m_connection;
    bool m_open = false;
    bool m_onDisk = false;
    bool m_deferred = false;
};
