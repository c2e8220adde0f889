/*
 * Checks a small key-value store kept in a SQLite file: what it remembers, who may read its files,
 * and what it does when the file is missing, damaged or cannot be created. The tests work on real
 * files in a temporary directory and close and reopen the store to tell stored values from
 * remembered ones. A value is read as an optional, so an absent key and an empty text are
 * different answers. Where a warning is expected, it is announced before the store is built,
 * because the constructor may already log it.
 */
#include "LocalStorage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestLocalStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveRestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        {
            LocalStorage storage(path);
            QVERIFY(storage.isOpen());
            // set() and remove() report success, and each result is checked. Writing draft_1 twice
            // must leave the second text, and removing a key that was never there counts as
            // success.
            QVERIFY(storage.set(QStringLiteral("elvent:elvent_instance_url"), QStringLiteral("chat.example.org")));
            QVERIFY(storage.set(QStringLiteral("elvent_draft_1"), QStringLiteral("first")));
            QVERIFY(storage.set(QStringLiteral("elvent_draft_1"), QStringLiteral("second")));
            // A null QString goes in. It has to come back as a present, empty value: the
            // comparison further down would fail on nullopt.
            QVERIFY(storage.set(QStringLiteral("empty"), QString()));
            QVERIFY(storage.set(QStringLiteral("elvent_draft_2"), QStringLiteral("héllo 👋")));
            QVERIFY(storage.remove(QStringLiteral("elvent_draft_2")));
            QVERIFY(storage.remove(QStringLiteral("never-there")));
            // Shows that the store uses SQLite's write-ahead log. This is checked while the store
            // is open, since SQLite normally deletes that file when the last connection closes.
            QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        }
        LocalStorage storage(path);
        QCOMPARE(storage.get(QStringLiteral("elvent_draft_1")), QStringLiteral("second"));
        // An empty text is a value, not an absence.
        QCOMPARE(storage.get(QStringLiteral("empty")), QString(""));
        QCOMPARE(storage.get(QStringLiteral("elvent_draft_2")), std::nullopt);
        QCOMPARE(storage.get(QStringLiteral("elvent:elvent_instance_url")), QStringLiteral("chat.example.org"));
    }

    // Drafts and the credential mirror are this account's alone, whatever the
    // umask; files left open to others by an older version are repaired.
    void filesArePrivate()
    {
        const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        // With the mask at zero, nothing is taken away from the mode a file is created with, so
        // private files can only be the store's doing. The mask belongs to the whole process and
        // is therefore put back once the store has been reopened.
        const mode_t old = ::umask(0);
        {
            LocalStorage storage(path);
            QVERIFY(storage.set(QStringLiteral("elvent_draft_1"), QStringLiteral("secret plans")));
            QCOMPARE(QFile::permissions(path), privateMode);
            QCOMPARE(QFile::permissions(path + QStringLiteral("-wal")), privateMode);
        }
        // Opens the files to group and others. The two side files may be gone after the close;
        // setPermissions() then just returns false, which is ignored.
        for (const QString &file : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            QFile::setPermissions(file, privateMode | QFile::ReadGroup | QFile::ReadOther);
        LocalStorage reopened(path);
        ::umask(old);
        // The repair must change the rights and leave the content alone.
        QCOMPARE(reopened.get(QStringLiteral("elvent_draft_1")), QStringLiteral("secret plans"));
        QCOMPARE(QFile::permissions(path), privateMode);
        QCOMPARE(QFile::permissions(path + QStringLiteral("-wal")), privateMode);
    }

    // A first start reads nothing and leaves no file (nor loads SQLite)
    // until something is written.
    void noFileUntilTheFirstWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        LocalStorage storage(path);
        // With no file, reads answer as an empty store would, and removing a key succeeds without
        // creating one.
        QCOMPARE(storage.get(QStringLiteral("elvent:elvent_instance_url")), std::nullopt);
        QCOMPARE(storage.keys(), QStringList());
        QVERIFY(storage.remove(QStringLiteral("elvent_draft_1")));
        QVERIFY(!QFile::exists(path));
        QVERIFY(storage.set(QStringLiteral("elvent_draft_1"), QStringLiteral("premier")));
        QVERIFY(QFile::exists(path));
        QVERIFY(storage.isOnDisk());
        QCOMPARE(storage.get(QStringLiteral("elvent_draft_1")), QStringLiteral("premier"));
    }

    void keysByPrefix()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(QStringLiteral("s.sqlite3")));
        // "elvent:x" and "elventXdraft" are there as decoys: they differ from the "elvent_" prefix
        // in the very character that a SQL LIKE pattern would let vary.
        for (const char *key : {"elvent_draft_a", "elvent_draft_b", "elvent:x", "elventXdraft", "chat_section_1"})
            storage.set(QString::fromLatin1(key), QStringLiteral("v"));
        // Compared as a list, so the order of the keys counts as well as their presence.
        QCOMPARE(storage.keys(QStringLiteral("elvent_draft_")),
                 QStringList({QStringLiteral("elvent_draft_a"), QStringLiteral("elvent_draft_b")}));
        // "_" and "%" are plain characters here, not patterns.
        QCOMPARE(storage.keys(QStringLiteral("elvent_")).size(), 2);
        QCOMPARE(storage.keys(QStringLiteral("%")), QStringList());
        QCOMPARE(storage.keys().size(), 5);
    }

    void damagedFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        // 26 bytes repeated 200 times give 5200, more than the 100-byte header SQLite looks at
        // first.
        const QByteArray garbage = QByteArray("definitely not a database ").repeated(200);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] .*damaged")));
        LocalStorage storage(path);
        // The same object is usable at once: it starts a new database under the old name, with no
        // second attempt by the caller.
        QVERIFY(storage.isOpen());
        QVERIFY(storage.set(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(storage.get(QStringLiteral("k")), QStringLiteral("v"));
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("store.sqlite3.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The damaged file is kept byte for byte, so whatever it held can still be examined.
        QCOMPARE(kept.readAll(), garbage);
    }

    void unusablePlaceFallsBackToMemory()
    {
        QTemporaryDir dir;
        // A regular file stands where a directory is needed. This fails for any account, whereas a
        // directory without write permission would not stop root.
        QFile blocker(dir.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A place SQLite cannot open is no damaged file: nothing is moved aside.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] .*unusable")));
        LocalStorage storage(blocker.fileName() + QStringLiteral("/store.sqlite3"));
        QVERIFY(!storage.isOnDisk());
        // Values can still be set and read, but they last no longer than the object; isOnDisk() is
        // how a caller can tell.
        QVERIFY(storage.set(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(storage.get(QStringLiteral("k")), QStringLiteral("v"));
        // Directories are listed too, so neither a new folder nor a renamed blocker would go
        // unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("not-a-dir")});
    }
};

QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_localstorage.moc"
