#include "FileChooserFolder.h"
#include "LocalStorage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Where the composer's file chooser opens: the person's home until files were
// chosen, then their folder while it exists.
class TstFileChooserFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startFolder()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(&storage);
        FileChooserFolder folder;
        const QUrl home = QUrl::fromLocalFile(QDir::homePath());
        QCOMPARE(folder.startFolder(), home);

        // Links and other non-local addresses are no folder; the first local file is.
        QVERIFY(QDir(dir.path()).mkpath("photos/été"));
        folder.remember({QUrl("https://example.org/a.png"),
                         QUrl::fromLocalFile(dir.filePath("photos/été/plage.jpg")),
                         QUrl::fromLocalFile(dir.filePath("b.txt"))});
        QCOMPARE(folder.startFolder(), QUrl::fromLocalFile(dir.filePath("photos/été")));
        // Kept for the next run.
        QCOMPARE(FileChooserFolder().startFolder(), QUrl::fromLocalFile(dir.filePath("photos/été")));

        folder.remember({QUrl("https://example.org/a.png")});
        QCOMPARE(folder.startFolder(), QUrl::fromLocalFile(dir.filePath("photos/été")));

        // A folder gone since: home again.
        QVERIFY(QDir(dir.filePath("photos")).removeRecursively());
        QCOMPARE(folder.startFolder(), home);

        LocalStorage::setShared(nullptr);
        QCOMPARE(folder.startFolder(), home);
    }
};

QTEST_GUILESS_MAIN(TstFileChooserFolder)
#include "tst_filechooserfolder.moc"
